#include "search/fixed_depth.h"

#include <cstring>

#include "board/score_range.h"

#include "search/driver_state.h"
#include "search/hooks.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/stop.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

int target_plies = 0;
IterationObserver iteration_observer = nullptr;
void* observer_context = nullptr;

void stop_at_target_depth(Position&, int plies) {
  if (iteration_observer) iteration_observer(plies, observer_context);
  if (plies >= target_plies) throw SearchStopped{};
}

// The search's own copy: the board part, the current state as the root in the second
// stack entry above a zero sentinel, and the key history.
Position& prepare_copy(const Position& root) {
  static Position work;
  static PositionState* stack = allocate_state_stack();
  if (!work.state_stack) attach_state_stack(work, stack);
  std::memcpy(work.board, root.board, POSITION_BOARD_PART);
  std::memset(stack, 0, STATE_STACK_SIZE * sizeof(PositionState));
  stack[1] = *root.state;
  work.state = stack + 1;
  work.ply = 0;
  std::memcpy(work.key_history, root.key_history, sizeof(uint64_t) * (root.key_count + 1));
  work.key_count = root.key_count;
  work.thread_index = 0;
  work.nodes.set(0);
  work.tb_hits.set(0);
  work.stop.store(false);
  return work;
}

// The driver's globals as a new search finds them.
void reset_driver_state(bool analysis) {
  tt_age = uint8_t(tt_age + 1);
  analysis_mode = analysis;
  root_score = 0;
  best_move = 0;
  best_move_depth = 0;
  previous_iteration_score = -MATE;
  easy_move = false;
  info_depth_enabled = false;
}

// The depth loop on p until the iteration of `plies` plies ends it (or a stop does); the
// driver's memory of the search depth is left as after a real search.
void search_to_depth(Position& p, int plies, bool analysis, IterationObserver observer, void* context) {
  reset_driver_state(analysis);
  target_plies = plies;
  iteration_observer = observer;
  observer_context = context;
  void (*const saved_poll)(Position&, int) = iteration_poll_hook;
  iteration_poll_hook = stop_at_target_depth;
  try {
    run_iterative_deepening(p, analysis);
  } catch (const SearchStopped&) {
  }
  iteration_poll_hook = saved_poll;
  previous_search_depth = best_move_depth;
}

}  // namespace

FixedDepthResult search_fixed_depth(const Position& root, int plies, bool analysis, IterationObserver observer,
                                    void* context) {
  Position& p = prepare_copy(root);
  search_to_depth(p, plies, analysis, observer, context);
  return {best_move, root_score, best_move_depth, p.nodes.get()};
}

FixedDepthResult search_fixed_depth_threads(const Position& root, int plies, int threads, bool analysis) {
  Position& p = start_helpers(prepare_copy(root), threads);
  search_to_depth(p, plies, analysis, nullptr, nullptr);
  stop_helpers();
  return {best_move, root_score, best_move_depth, searched_nodes(threads)};
}

}  // namespace search
