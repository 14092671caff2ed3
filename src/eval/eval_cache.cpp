// eval/eval_cache.cpp: storage of the evaluation caches.
#include "eval/eval_cache.h"

#include "io/zeroed_memory.h"

namespace eval {

alignas(io::ZEROED_PAGE) EvalCache eval_caches[board::MAX_THREADS];

void clear_eval_cache() { io::clear_zeroed(eval_caches, sizeof eval_caches); }

}  // namespace eval
