/*
 * Runs a search to a set depth by taking over the hook called after each iteration, which throws
 * SearchStopped at the target. The hook is a plain function pointer, so target and observer travel
 * in file-level variables and only one such search may run at a time. Results are read from the
 * driver's globals afterwards.
 */
#include "search/fixed_depth.h"

#include "search/driver_state.h"
#include "search/hooks.h"
#include "search/parallel.h"
#include "search/search_start.h"
#include "search/stop.h"

namespace search {

using namespace board;

namespace {

int target_plies = 0;
IterationObserver iteration_observer = nullptr;
void* observer_context = nullptr;

void stop_at_target_depth(Position&, int plies) {
  // The observer comes before the throw, so it sees the last iteration too.
  if (iteration_observer) iteration_observer(plies, observer_context);
  // For a target of 6, the iterations at depths 2, 4, ..., 12 run, and the poll after depth 12
  // gets 12 / 2 = 6 and stops.
  if (plies >= target_plies) throw SearchStopped{};
}

// The search of root to `plies` plies on `threads` threads, begun as every search is; the
// iteration poll is this search's own while it runs.
void search_to_depth(const Position& root, int plies, int threads, bool analysis, IterationObserver observer,
                     void* context) {
  prepare_search(root, analysis);
  target_plies = plies;
  iteration_observer = observer;
  observer_context = context;
  // The hook found here is put back after the search, so a caller's own poll is in force again.
  void (*const saved_poll)(Position&, int) = iteration_poll_hook;
  iteration_poll_hook = stop_at_target_depth;
  run_prepared_search(threads);
  iteration_poll_hook = saved_poll;
}

}  // namespace

FixedDepthResult search_fixed_depth(const Position& root, int plies, bool analysis, IterationObserver observer,
                                    void* context) {
  search_to_depth(root, plies, 1, analysis, observer, context);
  // With one thread, the root record alone holds the whole node count.
  return {best_move, root_score, best_move_depth, root_record().nodes.get()};
}

FixedDepthResult search_fixed_depth_threads(const Position& root, int plies, int threads, bool analysis) {
  search_to_depth(root, plies, threads, analysis, nullptr, nullptr);
  return {best_move, root_score, best_move_depth, searched_nodes(threads)};
}

}  // namespace search
