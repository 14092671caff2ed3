#include "search/tt.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "io/output.h"
#include "io/processors.h"

namespace search {

TransTable trans_table;
uint8_t tt_age = 0;
alignas(64) PVEntry pv_table[PV_TABLE_ENTRIES];

namespace {

using tt_field::load;
using tt_field::store;

// Empties the entries and pv_table and resets tt_age: tt_clear without the wait.
void clear_table();

// A clear that tt_resize left to a thread of its own (at start-up); never destroyed, as the
// process only ever ends by _Exit.
std::thread background_clear;

constexpr uint64_t MIN_ENTRIES = 65536;             // 1 MB
constexpr uint64_t MAX_ENTRIES = uint64_t(1) << 32;  // the bucket index comes from 32 key bits

uint8_t depth_byte(int depth) { return uint8_t(std::clamp(depth, 0, 255)); }
uint16_t move_bits(board::Move move) { return uint16_t(move & board::MOVE_MASK); }

// Field positions in the two words of a slot.
constexpr int FLAGS_SHIFT = 32, AGE_SHIFT = 40, UPPER_DEPTH_SHIFT = 48, LOWER_DEPTH_SHIFT = 56;
constexpr int UPPER_VALUE_SHIFT = 16, MOVE_SHIFT = 32, TAG_SHIFT = 48;

uint64_t make_head(uint32_t check, unsigned flags, unsigned upper_depth, unsigned lower_depth) {
  return uint64_t(check) | uint64_t(flags) << FLAGS_SHIFT | uint64_t(tt_age) << AGE_SHIFT |
         uint64_t(upper_depth) << UPPER_DEPTH_SHIFT | uint64_t(lower_depth) << LOWER_DEPTH_SHIFT;
}
uint64_t make_body(uint32_t check, int lower_value, int upper_value, uint16_t move) {
  return uint64_t(uint16_t(lower_value)) | uint64_t(uint16_t(upper_value)) << UPPER_VALUE_SHIFT |
         uint64_t(move) << MOVE_SHIFT | uint64_t(uint16_t(check)) << TAG_SHIFT;
}

unsigned flags_of(uint64_t head) { return uint8_t(head >> FLAGS_SHIFT); }
unsigned upper_depth_of(uint64_t head) { return uint8_t(head >> UPPER_DEPTH_SHIFT); }
unsigned lower_depth_of(uint64_t head) { return uint8_t(head >> LOWER_DEPTH_SHIFT); }
unsigned depth_of(uint64_t head) { return std::max(upper_depth_of(head), lower_depth_of(head)); }
int lower_value_of(uint64_t body) { return int16_t(uint16_t(body)); }
int upper_value_of(uint64_t body) { return int16_t(uint16_t(body >> UPPER_VALUE_SHIFT)); }
uint16_t move_of(uint64_t body) { return uint16_t(body >> MOVE_SHIFT); }

// The four heads of a bucket, read once: every store looks at all of them, to find the
// key and to choose a victim.
struct Bucket {
  TTSlot* slots;
  uint64_t head[TT_BUCKET_ENTRIES];
  explicit Bucket(uint64_t key)
      : slots(tt_bucket(key)),
        head{load(slots[0].head), load(slots[1].head), load(slots[2].head), load(slots[3].head)} {}
  // Whether slot i holds the key, with its body; an entry whose words come from two
  // different writes holds no key at all.
  bool holds(int i, uint32_t check, uint64_t& body) const {
    if (uint32_t(head[i]) != check) return false;
    body = load(slots[i].body);
    return uint16_t(body >> TAG_SHIFT) == uint16_t(check);
  }
  // Entries from older searches go first, then shallow ones; among equals the earliest.
  TTSlot& victim() const {
    const uint8_t age = tt_age;
    int chosen = 0, best = -1;
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
      const int score = uint8_t(age - uint8_t(head[i] >> AGE_SHIFT)) * 256 + 255 - int(depth_of(head[i]));
      if (score > best) best = score, chosen = i;
    }
    return slots[chosen];
  }
};

// The body first: a probe reads the head first, so on a machine that keeps the order of
// stores it sees the new head only together with the new body.
void write_slot(TTSlot& s, uint64_t head, uint64_t body) {
  store(s.body, body);
  store(s.head, head);
}

void store_pv(uint64_t key, uint16_t move, uint8_t depth, int value) {
  PVEntry* bucket = pv_table + (key & 0xFFFC);
  PVEntry* target = nullptr;
  for (int i = 0; i < 4 && !target; ++i)
    if (load(bucket[i].key) == key) target = bucket + i;
  if (!target) {
    int best = -1;
    for (int i = 0; i < 4; ++i) {
      const int score = uint8_t(tt_age - load(bucket[i].age)) * 256 + 255 - load(bucket[i].depth);
      if (score > best) best = score, target = bucket + i;
    }
    store(target->key, key);
  }
  store(target->depth, depth);
  store(target->value, int32_t(value));
  store(target->move, move);
  store(target->age, tt_age);
}

void* allocate_entries(uint64_t count) {
  const size_t bytes = count * sizeof(TTSlot);
  // Tables of 2 MB and more are aligned for huge pages, which spare most TLB misses of
  // random probes; smaller ones only need the cache-line alignment of their buckets.
  const size_t huge_page = size_t(2) << 20;
  const size_t alignment = bytes >= huge_page ? huge_page : 64;
  void* memory = std::aligned_alloc(alignment, bytes);
#ifdef MADV_HUGEPAGE
  if (memory && alignment == huge_page) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return memory;
}

void clear_entries(TTSlot* begin, TTSlot* end) {
  std::fill(begin, end, TTSlot{uint64_t(128) << AGE_SHIFT, 0});
}

}  // namespace

board::Move tt_hash_move(uint64_t key) {
  const uint32_t check = tt_check_of(key);
  const TTSlot* bucket = tt_bucket(key);
  board::Move move = 0;
  int deepest = -1;
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry e;
    if (tt_match(bucket[i], check, e) && e.move && e.lower_depth > deepest) deepest = e.lower_depth, move = e.move;
  }
  return move;
}

void tt_store_upper(uint64_t key, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  const Bucket bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    uint64_t body;
    if (!bucket.holds(i, check, body)) continue;
    const uint64_t head = bucket.head[i];
    const unsigned flags = flags_of(head);
    if (!(flags & TT_EXACT) && upper_depth_of(head) <= d) {
      write_slot(bucket.slots[i], make_head(check, (flags & ~TT_CUT_UPPER) | TT_UPPER, d, lower_depth_of(head)),
                 make_body(check, lower_value_of(body), value, move_of(body)));
      return;
    }
  }
  write_slot(bucket.victim(), make_head(check, TT_UPPER, d, 0), make_body(check, 0, value, 0));
}

void tt_store_lower(uint64_t key, board::Move move, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  const Bucket bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    uint64_t body;
    if (!bucket.holds(i, check, body)) continue;
    const uint64_t head = bucket.head[i];
    const unsigned flags = flags_of(head);
    if (!(flags & TT_EXACT) && lower_depth_of(head) <= d) {
      // A lower bound without a move (a null-move cutoff) also erases the stored move.
      write_slot(bucket.slots[i], make_head(check, (flags & ~TT_ALL_LOWER) | TT_LOWER, upper_depth_of(head), d),
                 make_body(check, value, upper_value_of(body), move_bits(move)));
      return;
    }
  }
  write_slot(bucket.victim(), make_head(check, TT_LOWER, 0, d), make_body(check, value, 0, move_bits(move)));
}

void tt_store_cut_upper(uint64_t key, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  const Bucket bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    uint64_t body;
    if (!bucket.holds(i, check, body)) continue;
    const uint64_t head = bucket.head[i];
    const unsigned flags = flags_of(head), upper_depth = upper_depth_of(head);
    // Only an absent upper bound or one that is itself a cut-node bound may be replaced;
    // a plain upper bound is worth more and stays.
    if ((upper_depth == 0 || (flags & TT_CUT_UPPER)) && upper_depth <= d) {
      write_slot(bucket.slots[i], make_head(check, flags | TT_UPPER | TT_CUT_UPPER, d, lower_depth_of(head)),
                 make_body(check, lower_value_of(body), value, move_of(body)));
      return;
    }
  }
  write_slot(bucket.victim(), make_head(check, TT_UPPER | TT_CUT_UPPER, d, 0), make_body(check, 0, value, 0));
}

void tt_store_all_lower(uint64_t key, board::Move move, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  const Bucket bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    uint64_t body;
    if (!bucket.holds(i, check, body)) continue;
    const uint64_t head = bucket.head[i];
    const unsigned flags = flags_of(head), lower_depth = lower_depth_of(head);
    if ((lower_depth == 0 || (flags & TT_ALL_LOWER)) && lower_depth <= d) {
      write_slot(bucket.slots[i], make_head(check, flags | TT_LOWER | TT_ALL_LOWER, upper_depth_of(head), d),
                 make_body(check, value, upper_value_of(body), move_bits(move)));
      return;
    }
  }
  write_slot(bucket.victim(), make_head(check, TT_LOWER | TT_ALL_LOWER, 0, d),
             make_body(check, value, 0, move_bits(move)));
}

void tt_store_exact(uint64_t key, board::Move move, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  const uint16_t m = move_bits(move);
  store_pv(key, m, d, value);

  const uint64_t exact_head = make_head(check, TT_EXACT, d, d), exact_body = make_body(check, value, value, m);
  const Bucket bucket(key);
  uint64_t body;
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    if (!bucket.holds(i, check, body) || depth_of(bucket.head[i]) > d) continue;
    write_slot(bucket.slots[i], exact_head, exact_body);
    // Later, shallower copies of the same key would only shadow this result: empty them
    // and make them look 128 searches old, so they are the next victims.
    for (int j = i + 1; j < TT_BUCKET_ENTRIES; ++j) {
      if (!bucket.holds(j, check, body) || depth_of(bucket.head[j]) > d) continue;
      store(bucket.slots[j].head, uint64_t(uint8_t(tt_age - 128)) << AGE_SHIFT);  // no probe matches it now
      store(bucket.slots[j].body, uint64_t(0));
    }
    return;
  }
  write_slot(bucket.victim(), exact_head, exact_body);
}

uint64_t tt_entries_for_mb(int64_t mb) {
  uint64_t entries = MIN_ENTRIES;
  while (entries < MAX_ENTRIES && int64_t(entries * 2 / MIN_ENTRIES) <= mb) entries *= 2;
  return entries;
}

uint64_t tt_size_mb() { return trans_table.entry_count * sizeof(TTSlot) >> 20; }

TTResizeResult tt_resize(int64_t mb, TTClear clear) {
  tt_wait_ready();
  uint64_t count = tt_entries_for_mb(mb);
  void* memory = allocate_entries(count);
  if (!memory && trans_table.entries) return {tt_size_mb(), false};
  const bool ok = memory != nullptr;
  // Without any table the search cannot run: settle for the largest size that exists.
  while (!memory && count > MIN_ENTRIES) memory = allocate_entries(count /= 2);
  if (!memory) io::fatal_error("cannot allocate the transposition table\n");

  std::free(trans_table.entries);
  trans_table.entries = static_cast<TTSlot*>(memory);
  trans_table.entry_count = count;
  trans_table.mask = uint32_t(count - TT_BUCKET_ENTRIES);
  if (clear == TTClear::IN_BACKGROUND) {
    try {
      background_clear = std::thread(clear_table);
      return {tt_size_mb(), ok};
    } catch (const std::system_error&) {
      // No thread for it: cleared here.
    }
  }
  clear_table();
  return {tt_size_mb(), ok};
}

int tt_hashfull() {
  constexpr int SAMPLE = 1000;
  int current = 0;
  for (int i = 0; i < SAMPLE; ++i) {
    const uint64_t head = load(trans_table.entries[i].head);
    current += flags_of(head) != 0 && uint8_t(head >> AGE_SHIFT) == tt_age;
  }
  return current;
}

void tt_wait_ready() {
  if (background_clear.joinable()) background_clear.join();
}

void tt_clear() {
  tt_wait_ready();
  clear_table();
}

namespace {

void clear_table() {
  TTSlot* const entries = trans_table.entries;
  const uint64_t count = trans_table.entry_count;
  // Large tables are cleared by several threads: one thread needs about a second per
  // few gigabytes, which a ucinewgame should not cost.
  constexpr uint64_t PER_THREAD = uint64_t(1) << 24;  // 256 MB
  const uint64_t wanted = std::min<uint64_t>({count / PER_THREAD, uint64_t(io::usable_processors()), 16});
  std::vector<std::thread> helpers;
  uint64_t done = 0;
  if (wanted > 1) {
    const uint64_t chunk = count / wanted;
    try {
      for (uint64_t i = 1; i < wanted; ++i, done += chunk)
        helpers.emplace_back(clear_entries, entries + done, entries + done + chunk);
    } catch (const std::system_error&) {
      // No more threads: this one clears the rest.
    }
  }
  if (entries) clear_entries(entries + done, entries + count);
  for (std::thread& t : helpers) t.join();

  std::memset(static_cast<void*>(pv_table), 0, sizeof pv_table);
  tt_age = 0;
}

}  // namespace

bool pv_lookup(uint64_t key, PVEntry& out) {
  const PVEntry* bucket = pv_table + (key & 0xFFFC);
  for (int i = 0; i < 4; ++i) {
    if (load(bucket[i].key) != key) continue;
    out.key = key;
    out.value = load(bucket[i].value);
    out.move = load(bucket[i].move);
    out.depth = load(bucket[i].depth);
    out.age = load(bucket[i].age);
    return true;
  }
  return false;
}

}  // namespace search
