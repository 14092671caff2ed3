// eval/eval_cache.h: scores of recently evaluated positions, one 64-bit word per entry (the
// key's high 48 bits and the 16-bit score).
//
// Each search thread has a cache of its own.  An evaluation that misses stores its score, so
// nearly every evaluation writes an entry; in one cache shared by all threads those writes
// kept taking the 256 KB away from the other processors' caches, and a busy thread searched
// about an eighth slower for it.  A thread gains little from the others' entries: the
// transposition table already shares what matters between them.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "io/zeroed_memory.h"

namespace eval {

constexpr int EVAL_CACHE_SIZE = 32768;

struct alignas(64) EvalCache {
  uint64_t entries[EVAL_CACHE_SIZE];

  bool probe(uint64_t key, int& score) const {
    const uint64_t entry = entries[key & (EVAL_CACHE_SIZE - 1)];
    if ((entry ^ key) >> 16) return false;
    score = int16_t(entry & 0xFFFF);
    return true;
  }
  void store(uint64_t key, int score) {
    entries[key & (EVAL_CACHE_SIZE - 1)] = (key & ~uint64_t(0xFFFF)) | uint16_t(score);
  }
  void forget(uint64_t key) { entries[key & (EVAL_CACHE_SIZE - 1)] = 0; }
};

// Only the thread a position record belongs to uses that record's cache; clearing happens
// between searches, while the helpers wait.
// Page-aligned, so that clearing hands the pages back instead of writing 4 MB of zeros.
alignas(io::ZEROED_PAGE) extern EvalCache eval_caches[board::MAX_THREADS];

inline EvalCache& eval_cache_of(const board::Position& p) { return eval_caches[p.thread_index]; }

// Empties every thread's cache.
void clear_eval_cache();

}  // namespace eval
