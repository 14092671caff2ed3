// eval/pawn_hash.h: the pawn-structure entry and the shared table that keeps one per pawn
// key, validated by an XOR check word instead of a lock.
#pragma once

#include <cstdint>
#include <cstring>

namespace eval {

struct PawnEntry {
  uint64_t check;  // pawn key XOR the other three words
  uint8_t white_pawn_files;  // files holding a white pawn
  uint8_t black_pawn_files;
  uint8_t reserved[2];
  int32_t white_shelter;  // shelter penalty of the white king, opening half only (value << 16)
  int32_t black_shelter;
  uint8_t white_light_pawns;  // weighted pawn counts by square colour, for the bishops
  uint8_t white_dark_pawns;
  uint8_t black_light_pawns;
  uint8_t black_dark_pawns;
  uint8_t white_passed_files;  // bit f: file f holds a white pawn scored as passed
  uint8_t black_passed_files;
  uint8_t white_draw_factor;  // damping in 64ths when White is ahead
  uint8_t black_draw_factor;
  int32_t score;  // packed pawn-structure score, White's view
};
static_assert(sizeof(PawnEntry) == 32);

inline uint64_t entry_word(const PawnEntry& e, int i) {
  uint64_t w;
  std::memcpy(&w, reinterpret_cast<const char*>(&e) + 8 * i, 8);
  return w;
}
// The check word that makes the four words XOR to the pawn key.
inline uint64_t check_word_for(const PawnEntry& e, uint64_t pawn_key) {
  return pawn_key ^ entry_word(e, 1) ^ entry_word(e, 2) ^ entry_word(e, 3);
}
inline bool entry_is_valid(const PawnEntry& e, uint64_t pawn_key) { return e.check == check_word_for(e, pawn_key); }

// One slot of the table: four words written and read one at a time (atomically, relaxed) by
// any thread, so a torn slot fails the check and is recomputed.  Plain words, so that the
// table can begin as zeroed pages that nothing has written.
struct PawnSlot {
  alignas(32) uint64_t word[4];
};

// Copies the slot of a pawn key into a local entry (which may fail its check).
void read_pawn_slot(uint64_t pawn_key, PawnEntry& out);
// Stores an entry (its check word already set) in the slot of a pawn key.
void write_pawn_slot(uint64_t pawn_key, const PawnEntry& entry);

struct PawnHashResize {
  int megabytes;   // size in use afterwards
  bool allocated;  // false: the new table could not be allocated and the old one is kept
};
// Sizes the table: the value is capped at 1024, values below 2 count as 1, and it is rounded
// down to a power of two; the new table is zeroed.
PawnHashResize set_pawn_hash_size(int megabytes);
int pawn_hash_megabytes_for(int requested);  // the size set_pawn_hash_size aims for
int pawn_hash_megabytes();
void clear_pawn_hash();

}  // namespace eval
