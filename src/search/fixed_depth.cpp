/*
 * Runs one whole search per call and returns its answer by value. Each entry point prepares the
 * search, runs it to its end, then copies the result out of globals the search leaves behind, so
 * two searches must not overlap.
 */
#include "search/fixed_depth.h"

#include "io/output.h"
#include "search/driver_state.h"
#include "search/hooks.h"
#include "search/parallel.h"
#include "search/search_start.h"

namespace search {

using namespace board;

namespace {

// The hook has no context parameter, so the observer and its context wait here for
// observe_iteration.
IterationObserver iteration_observer = nullptr;
void* observer_context = nullptr;

// Makes no null test: search_to_depth installs it only when an observer was given.
void observe_iteration(Position&, int plies) { iteration_observer(plies, observer_context); }

// The search of root to `plies` plies on `threads` threads, begun as every search is; the
// observer, if any, watches its iterations while it runs.
void search_to_depth(const Position& root, int plies, int threads, bool analysis, IterationObserver observer,
                     void* context) {
  SearchLimits limits;
  limits.depth = plies;
  limits.analysis = analysis;
  limits.threads = threads;
  prepare_search(root, limits, io::now_us());
  iteration_observer = observer;
  observer_context = context;
  // Without an observer, a hook installed earlier stays active; with one, it is set aside for the
  // run and then put back.
  void (*const saved_hook)(Position&, int) = iteration_hook;
  if (observer) iteration_hook = observe_iteration;
  run_prepared_search();
  iteration_hook = saved_hook;
}

}  // namespace

FixedDepthResult search_fixed_depth(const Position& root, int plies, bool analysis, IterationObserver observer,
                                    void* context) {
  search_to_depth(root, plies, 1, analysis, observer, context);
  return {best_move, root_score, best_move_depth, root_record().nodes.get()};
}

FixedDepthResult search_fixed_depth_threads(const Position& root, int plies, int threads, bool analysis) {
  search_to_depth(root, plies, threads, analysis, nullptr, nullptr);
  return {best_move, root_score, best_move_depth, searched_nodes(threads)};
}

SearchResult run_search(const Position& root, const SearchLimits& limits) {
  prepare_search(root, limits, io::now_us());
  run_prepared_search();
  // The thread count is read from the limits in force, not the argument.
  return {best_move, root_score, best_move_depth, searched_nodes(current_limits().threads)};
}

}  // namespace search
