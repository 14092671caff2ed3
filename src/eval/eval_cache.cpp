// eval/eval_cache.cpp: storage of the evaluation cache.
#include "eval/eval_cache.h"

namespace eval {

std::atomic<uint64_t> eval_cache[EVAL_CACHE_SIZE];

void clear_eval_cache() {
  for (auto& entry : eval_cache) entry.store(0, std::memory_order_relaxed);
}

}  // namespace eval
