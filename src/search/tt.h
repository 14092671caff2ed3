// The transposition table shared by all search threads, and the small pv_table of exact
// results from which the principal variation and the ponder move are read back.
//
// Both are used without locks, through relaxed atomic loads and stores (std::atomic_ref:
// plain moves on x86), so concurrent access is defined behaviour and clean under
// ThreadSanitizer.  A table entry is stored as two 64-bit words, each read and written
// whole: the head holds the check word with the flags, the age and both depths, the body
// the values and the move together with a copy of the low half of the check word.  A probe
// (tt_match) takes an entry only when both words carry the key's check bits, so it never
// pairs one key's depths or bounds with another key's values; two writes of the same key
// can still mix, which is why the searches test the depth and the bound direction of
// whatever they read.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"

namespace search {

// TTEntry::flags.
constexpr uint8_t TT_LOWER = 1;      // a lower bound is present
constexpr uint8_t TT_UPPER = 2;      // an upper bound is present
constexpr uint8_t TT_CUT_UPPER = 4;  // the upper bound came from a cut node (expected to fail high)
constexpr uint8_t TT_ALL_LOWER = 8;  // the lower bound came from an all node (expected to fail low)
constexpr uint8_t TT_EXACT = 16;     // both bounds equal, from a PV node or the root

// An entry as the searches read it.
struct TTEntry {
  uint32_t check;  // upper 32 bits of the position key
  uint8_t flags;
  uint8_t age;          // tt_age when last written or confirmed
  uint8_t upper_depth;  // half plies; 0 = no upper bound
  uint8_t lower_depth;  // half plies; 0 = no lower bound
  int16_t lower_value;
  int16_t upper_value;
  uint16_t move;  // 15-bit move code, 0 = none
};

// An entry as stored: 16 bytes, the fields in TTEntry's order.
//   head: check (bits 0-31), flags (32-39), age (40-47), upper_depth (48-55), lower_depth (56-63)
//   body: lower_value (0-15), upper_value (16-31), move (32-47), check bits 0-15 (48-63)
struct TTSlot {
  uint64_t head;
  uint64_t body;
};
static_assert(sizeof(TTSlot) == 16);

// Four entries, one 64-byte cache line, make the bucket of a key.
constexpr int TT_BUCKET_ENTRIES = 4;

struct TransTable {
  TTSlot* entries = nullptr;  // 64-byte aligned
  uint64_t entry_count = 0;   // 65536 << k, at most 2^32
  uint32_t mask = 0;          // entry_count - 4: index of a bucket from the key's low half
};

extern TransTable trans_table;

// Advanced by one per search by the driver (255 wraps to 0); entries written in older
// searches are the preferred victims of a store.
extern uint8_t tt_age;

struct PVEntry {
  uint64_t key;  // the whole position key
  int32_t value;
  uint16_t move;
  uint8_t depth;
  uint8_t age;
};
static_assert(sizeof(PVEntry) == 16);

constexpr int PV_TABLE_ENTRIES = 65536;
extern PVEntry pv_table[PV_TABLE_ENTRIES];

// Relaxed access to memory that other threads may write at the same time.
namespace tt_field {
template <class T> inline T load(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <class T> inline void store(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
}  // namespace tt_field

inline uint32_t tt_check_of(uint64_t key) { return uint32_t(key >> 32); }

// First of the four entries of the key's bucket.
inline TTSlot* tt_bucket(uint64_t key) { return trans_table.entries + (uint32_t(key) & trans_table.mask); }

inline TTEntry tt_decode(uint64_t head, uint64_t body) {
  TTEntry e;
  e.check = uint32_t(head);
  e.flags = uint8_t(head >> 32);
  e.age = uint8_t(head >> 40);
  e.upper_depth = uint8_t(head >> 48);
  e.lower_depth = uint8_t(head >> 56);
  e.lower_value = int16_t(uint16_t(body));
  e.upper_value = int16_t(uint16_t(body >> 16));
  e.move = uint16_t(body >> 32);
  return e;
}

// The entry in a slot, whatever key it belongs to.
inline TTEntry tt_read(const TTSlot& s) {
  const uint64_t head = tt_field::load(s.head);
  return tt_decode(head, tt_field::load(s.body));
}

// True, with the entry in out, when the slot holds the key of this check word; the usual
// way for a search to go through the four entries of its bucket.
inline bool tt_match(const TTSlot& s, uint32_t check, TTEntry& out) {
  const uint64_t head = tt_field::load(s.head);
  if (uint32_t(head) != check) return false;
  const uint64_t body = tt_field::load(s.body);
  if (uint16_t(body >> 48) != uint16_t(check)) return false;  // the words of two different writes
  out = tt_decode(head, body);
  return true;
}

// Marks an entry as confirmed in the current search (a probe that used its bound).  A
// write racing with this one may be partly undone, never joined to another key's words.
// An entry already of this search is left alone: the busiest entries are hit by every
// thread, and each needless write would take the line from the other processors' caches.
inline void tt_refresh_age(TTSlot& s) {
  const uint64_t head = tt_field::load(s.head);
  const uint64_t aged = (head & ~(uint64_t(0xFF) << 40)) | uint64_t(tt_age) << 40;
  if (aged != head) tt_field::store(s.head, aged);
}

// The hash move of a key: the non-zero move of the matching entry with the greatest
// lower_depth, the first such entry on a tie; 0 when no matching entry has a move.
board::Move tt_hash_move(uint64_t key);

// Stores.  Depths are in half plies (kept in 0..255), values from the side to move's view.
// Plain bounds, from nodes where the outcome was the expected one or from PV nodes:
void tt_store_upper(uint64_t key, int depth, int value);
void tt_store_lower(uint64_t key, board::Move move, int depth, int value);
// An upper bound found by a cut node and a lower bound found by an all node, marked so
// that the null-window searches of the other kind can distrust them:
void tt_store_cut_upper(uint64_t key, int depth, int value);
void tt_store_all_lower(uint64_t key, board::Move move, int depth, int value);
// A score strictly inside the window of a PV node or the root; also goes to pv_table.
void tt_store_exact(uint64_t key, board::Move move, int depth, int value);

// Entries a Hash value in MB gives: 65536 times the largest power of two not above the
// value (1 for a value below 2, so also for 0 and negative values), at most 2^32.
uint64_t tt_entries_for_mb(int64_t mb);

struct TTResizeResult {
  uint64_t mb;  // size in use afterwards
  bool ok;      // false: the size asked for could not be allocated
};
// Reallocates the table for a Hash value and clears it (which resets tt_age).  When the
// memory cannot be had the old table stays as it was, contents included, and the caller
// reports that; with no table yet (start-up) the largest smaller size that can be had is
// taken instead.  Only ever called while no search runs.  IN_BACKGROUND leaves the clear to
// a thread of its own, so that the engine can answer meanwhile (the first touch of new
// memory is the slow part, above all where the system must assemble huge pages for it):
// nothing may then use the table before tt_wait_ready, which tt_resize and tt_clear call
// themselves.
enum class TTClear { NOW, IN_BACKGROUND };
TTResizeResult tt_resize(int64_t mb, TTClear clear = TTClear::NOW);
// Returns once a clear left to the background is done; prepare_search calls it before a
// search starts.
void tt_wait_ready();
uint64_t tt_size_mb();

// Empties the table (every entry zeroed and aged 128 searches, so all are equally cheap to
// replace), zeroes pv_table and resets tt_age to 0.  Only while no search runs.
void tt_clear();

// Per mille of the table holding entries written or confirmed by the current search, from
// the first 1000 entries (the "hashfull" of the protocol).
int tt_hashfull();

// Copies the first pv_table entry of the key's bucket that holds the whole key; false when
// there is none.
bool pv_lookup(uint64_t key, PVEntry& out);
inline board::Move pv_move(uint64_t key) {
  PVEntry e;
  return pv_lookup(key, e) ? e.move : board::Move(0);
}

}  // namespace search
