// eval/eval_cache.h: scores of recently evaluated positions, one 64-bit word per entry
// (the key's high 48 bits and the 16-bit score), shared by all threads without locks.
#pragma once

#include <atomic>
#include <cstdint>

namespace eval {

constexpr int EVAL_CACHE_SIZE = 32768;
extern std::atomic<uint64_t> eval_cache[EVAL_CACHE_SIZE];

inline bool probe_eval_cache(uint64_t key, int& score) {
  const uint64_t entry = eval_cache[key & (EVAL_CACHE_SIZE - 1)].load(std::memory_order_relaxed);
  if ((entry ^ key) >> 16) return false;
  score = int16_t(entry & 0xFFFF);
  return true;
}
inline void store_eval_cache(uint64_t key, int score) {
  eval_cache[key & (EVAL_CACHE_SIZE - 1)].store((key & ~uint64_t(0xFFFF)) | uint16_t(score), std::memory_order_relaxed);
}
void clear_eval_cache();

}  // namespace eval
