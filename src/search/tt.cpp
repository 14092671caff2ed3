#include "search/tt.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "io/output.h"

namespace search {

TransTable trans_table;
uint8_t tt_age = 0;
alignas(64) PVEntry pv_table[PV_TABLE_ENTRIES];

namespace {

using tt_field::load;
using tt_field::store;

constexpr uint64_t MIN_ENTRIES = 65536;             // 1 MB
constexpr uint64_t MAX_ENTRIES = uint64_t(1) << 32;  // the bucket index comes from 32 key bits

uint8_t depth_byte(int depth) { return uint8_t(std::clamp(depth, 0, 255)); }
uint16_t move_bits(board::Move move) { return uint16_t(move & board::MOVE_MASK); }

bool matches(const TTEntry& e, uint32_t check) { return load(e.check) == check; }
int entry_depth(const TTEntry& e) { return std::max(load(e.upper_depth), load(e.lower_depth)); }

// Entries from older searches go first, then shallow ones; among equals the earliest.
TTEntry& victim(TTEntry* bucket) {
  TTEntry* chosen = bucket;
  int best = -1;
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    const int score = uint8_t(tt_age - load(bucket[i].age)) * 256 + 255 - entry_depth(bucket[i]);
    if (score > best) best = score, chosen = bucket + i;
  }
  return *chosen;
}

// Writes a whole entry.  The check word goes last: on a machine that keeps the order of
// stores, a probe that reads the check first never pairs the new key with old bounds.
void write_entry(TTEntry& e, uint32_t check, uint8_t flags, uint8_t upper_depth, int upper_value,
                 uint8_t lower_depth, int lower_value, uint16_t move) {
  store(e.flags, flags);
  store(e.age, tt_age);
  store(e.upper_depth, upper_depth);
  store(e.lower_depth, lower_depth);
  store(e.lower_value, int16_t(lower_value));
  store(e.upper_value, int16_t(upper_value));
  store(e.move, move);
  store(e.check, check);
}

void set_upper(TTEntry& e, uint8_t flags, uint8_t depth, int value) {
  store(e.upper_depth, depth);
  store(e.upper_value, int16_t(value));
  store(e.age, tt_age);
  store(e.flags, flags);
}

void set_lower(TTEntry& e, uint8_t flags, uint16_t move, uint8_t depth, int value) {
  store(e.lower_depth, depth);
  store(e.move, move);
  store(e.lower_value, int16_t(value));
  store(e.age, tt_age);
  store(e.flags, flags);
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
  const size_t bytes = count * sizeof(TTEntry);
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

void clear_entries(TTEntry* begin, TTEntry* end) {
  TTEntry empty{};
  empty.age = 128;
  std::fill(begin, end, empty);
}

}  // namespace

board::Move tt_hash_move(uint64_t key) {
  const uint32_t check = tt_check_of(key);
  const TTEntry* bucket = tt_bucket(key);
  board::Move move = 0;
  int deepest = -1;
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    const TTEntry e = tt_read(bucket[i]);
    if (e.check == check && e.move && e.lower_depth > deepest) deepest = e.lower_depth, move = e.move;
  }
  return move;
}

void tt_store_upper(uint64_t key, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  TTEntry* bucket = tt_bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry& e = bucket[i];
    if (!matches(e, check)) continue;
    const uint8_t flags = load(e.flags);
    if (!(flags & TT_EXACT) && load(e.upper_depth) <= d) {
      set_upper(e, uint8_t((flags & ~TT_CUT_UPPER) | TT_UPPER), d, value);
      return;
    }
  }
  write_entry(victim(bucket), check, TT_UPPER, d, value, 0, 0, 0);
}

void tt_store_lower(uint64_t key, board::Move move, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  TTEntry* bucket = tt_bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry& e = bucket[i];
    if (!matches(e, check)) continue;
    const uint8_t flags = load(e.flags);
    if (!(flags & TT_EXACT) && load(e.lower_depth) <= d) {
      // A lower bound without a move (a null-move cutoff) also erases the stored move.
      set_lower(e, uint8_t((flags & ~TT_ALL_LOWER) | TT_LOWER), move_bits(move), d, value);
      return;
    }
  }
  write_entry(victim(bucket), check, TT_LOWER, 0, 0, d, value, move_bits(move));
}

void tt_store_cut_upper(uint64_t key, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  TTEntry* bucket = tt_bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry& e = bucket[i];
    if (!matches(e, check)) continue;
    const uint8_t flags = load(e.flags);
    const uint8_t upper_depth = load(e.upper_depth);
    // Only an absent upper bound or one that is itself a cut-node bound may be replaced;
    // a plain upper bound is worth more and stays.
    if ((upper_depth == 0 || (flags & TT_CUT_UPPER)) && upper_depth <= d) {
      set_upper(e, uint8_t(flags | TT_UPPER | TT_CUT_UPPER), d, value);
      return;
    }
  }
  write_entry(victim(bucket), check, TT_UPPER | TT_CUT_UPPER, d, value, 0, 0, 0);
}

void tt_store_all_lower(uint64_t key, board::Move move, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  TTEntry* bucket = tt_bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry& e = bucket[i];
    if (!matches(e, check)) continue;
    const uint8_t flags = load(e.flags);
    const uint8_t lower_depth = load(e.lower_depth);
    if ((lower_depth == 0 || (flags & TT_ALL_LOWER)) && lower_depth <= d) {
      set_lower(e, uint8_t(flags | TT_LOWER | TT_ALL_LOWER), move_bits(move), d, value);
      return;
    }
  }
  write_entry(victim(bucket), check, TT_LOWER | TT_ALL_LOWER, 0, 0, d, value, move_bits(move));
}

void tt_store_exact(uint64_t key, board::Move move, int depth, int value) {
  const uint32_t check = tt_check_of(key);
  const uint8_t d = depth_byte(depth);
  const uint16_t m = move_bits(move);
  store_pv(key, m, d, value);

  TTEntry* bucket = tt_bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    if (!matches(bucket[i], check) || entry_depth(bucket[i]) > d) continue;
    write_entry(bucket[i], check, TT_EXACT, d, value, d, value, m);
    // Later, shallower copies of the same key would only shadow this result: empty them
    // and make them look 128 searches old, so they are the next victims.
    for (int j = i + 1; j < TT_BUCKET_ENTRIES; ++j) {
      TTEntry& dup = bucket[j];
      if (!matches(dup, check) || entry_depth(dup) > d) continue;
      store(dup.check, uint32_t(0));  // no probe may match it while it is being emptied
      write_entry(dup, 0, 0, 0, 0, 0, 0, 0);
      store(dup.age, uint8_t(tt_age - 128));
    }
    return;
  }
  write_entry(victim(bucket), check, TT_EXACT, d, value, d, value, m);
}

uint64_t tt_entries_for_mb(int64_t mb) {
  uint64_t entries = MIN_ENTRIES;
  while (entries < MAX_ENTRIES && int64_t(entries * 2 / MIN_ENTRIES) <= mb) entries *= 2;
  return entries;
}

uint64_t tt_size_mb() { return trans_table.entry_count * sizeof(TTEntry) >> 20; }

TTResizeResult tt_resize(int64_t mb) {
  uint64_t count = tt_entries_for_mb(mb);
  void* memory = allocate_entries(count);
  if (!memory && trans_table.entries) return {tt_size_mb(), false};
  const bool ok = memory != nullptr;
  // Without any table the search cannot run: settle for the largest size that exists.
  while (!memory && count > MIN_ENTRIES) memory = allocate_entries(count /= 2);
  if (!memory) io::fatal_error("cannot allocate the transposition table\n");

  std::free(trans_table.entries);
  trans_table.entries = static_cast<TTEntry*>(memory);
  trans_table.entry_count = count;
  trans_table.mask = uint32_t(count - TT_BUCKET_ENTRIES);
  tt_clear();
  return {tt_size_mb(), ok};
}

void tt_clear() {
  TTEntry* const entries = trans_table.entries;
  const uint64_t count = trans_table.entry_count;
  // Large tables are cleared by several threads: one thread needs about a second per
  // few gigabytes, which a ucinewgame should not cost.
  constexpr uint64_t PER_THREAD = uint64_t(1) << 24;  // 256 MB
  const uint64_t wanted = std::min<uint64_t>({count / PER_THREAD, std::thread::hardware_concurrency(), 16});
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
