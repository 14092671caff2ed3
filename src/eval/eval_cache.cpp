// eval/eval_cache.cpp: storage of the evaluation caches.
#include "eval/eval_cache.h"

#include <cstring>

namespace eval {

EvalCache eval_caches[board::MAX_THREADS];

void clear_eval_cache() { std::memset(static_cast<void*>(eval_caches), 0, sizeof eval_caches); }

}  // namespace eval
