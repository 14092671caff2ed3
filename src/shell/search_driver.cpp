// The search driver.  It prepares a private copy of the root (the record of search thread
// 0), runs the depth loop on it, catches the stop exception at its resume point, and writes
// the final lines.  Stopping is always a throw from the poll, so everything worth reporting
// lives in the search's driver globals, never in the abandoned frames.
#include "shell/search_driver.h"

#include <cstring>

#include "board/hooks.h"
#include "board/score_range.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/stop.h"
#include "search/tt.h"
#include "shell/command_loop.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/options.h"
#include "shell/tablebase_calls.h"
#include "shell/time_control.h"
#include "shell/uci_output.h"

namespace shell {

using namespace board;

namespace {

// State entries above the root that a new search starts with zeroed (killers, moves).
constexpr int CLEARED_STATES = 256;

// Search thread 0's record (its first work slot): the root in the second state entry above
// a zero sentinel, the game's keys below the root key in its key history.
Position& root_record = search::thread_positions[0];
int64_t root_key_count = 0;

bool go_active = false;

// The keys of the game from the state stack of p, oldest first, ending with the current
// position's.  In analysis only positions that had already occurred twice before the
// current one are kept as repetition candidates: analysing a position should not score a
// line as a draw just because the game passed through one of its positions once.
void rebuild_key_history(const Position& p, bool analysis) {
  const int64_t current = p.state - p.state_stack;
  for (int64_t i = 0; i <= current; ++i) root_record.key_history[i] = p.state_stack[i].key;
  root_key_count = current;
  if (!analysis) return;
  for (int64_t i = 0; i < current; ++i) {
    bool recurs = false;
    for (int64_t j = i + 2; j < current && !recurs; j += 2)
      recurs = p.state_stack[j].key == p.state_stack[i].key;
    if (!recurs) root_record.key_history[i] = 0;
  }
}

// Puts the root of p into root_record: the board part, the root state in the second entry
// (the first stays the zero sentinel), clean entries above it.  Also used after a stop,
// which abandons the record in the middle of a line.  Keeps the key history and counters.
void place_root(const Position& p) {
  if (!root_record.state_stack) attach_state_stack(root_record, allocate_state_stack());
  std::memcpy(root_record.board, p.board, POSITION_BOARD_PART);
  PositionState* stack = root_record.state_stack;
  std::memset(stack, 0, CLEARED_STATES * sizeof(PositionState));
  stack[1] = *p.state;
  root_record.state = stack + 1;
  root_record.ply = 0;
  root_record.key_count = root_key_count;
  root_record.thread_index = 0;
  root_record.stop.store(false);
}

void reset_counters() {
  root_record.nodes.set(0);
  root_record.tb_hits.set(0);
}

// The search proper between the arming of the resume point and the stop: either the depth
// loop returns (it ran out, took the instant move, or the root has no move) or a stop
// throws back here.
void run_search_proper() {
  search::previous_iteration_score = -MATE;
  search::easy_move = false;
  search_running = true;
  // Threads and Multiprocessor take effect here, at the start of a search.
  search::start_helpers(root_record, search_thread_count());
  try {
    search::run_iterative_deepening(root_record, search::analysis_mode);
  } catch (const search::SearchStopped&) {
  }
  // Every helper is idle again before any output.
  search::stop_helpers();
  search_running = false;
  search::previous_search_depth = search::best_move_depth;
}

// An infinite search answers only after stop; a ponder search only after ponderhit or stop.
// Commands are served normally meanwhile (no search is running).
void wait_until_allowed_to_answer() {
  while (infinite_search && !stop_requested && !batch_mode) read_command_line(main_position);
  while (pondering && !stop_requested && !ponderhit_received && !batch_mode)
    read_command_line(main_position);
}

}  // namespace

bool go_in_progress() { return go_active; }

// The work of every slot of the search's threads.
uint64_t searched_nodes() { return search::searched_nodes(search::search_threads()); }

uint64_t main_thread_nodes() { return root_record.nodes.get(); }

uint64_t tablebase_hits() { return search::tablebase_hits(search::search_threads()); }

void start_search(Position& p) {
  go_active = true;
  input_suspended = false;
  new_game_pending = false;
  search_start_us = io::now_us();
  search::info_depth_enabled = false;
  search::root_score = 0;
  ponderhit_received = false;
  search::best_move_depth = 0;
  search::best_move = 0;

  rebuild_key_history(p, search::analysis_mode);
  node_poll_counter.count = 0;
  // Every 4096 White moves is several milliseconds of search: a short clock polls more often.
  node_poll_mask = hard_limit_us < 1000000 ? 255 : hard_limit_us < 5000000 ? 1023 : 4095;
  publish_hard_deadline();
  reset_counters();
  place_root(p);

  allow_triplebase_eval();
  search::tt_age = uint8_t(search::tt_age + 1);

  input_suspended = true;
  const bool settled = root_tablebase_probe(root_record);
  if (!settled) {
    input_suspended = false;
    run_search_proper();
    place_root(p);  // the search may have been stopped anywhere in its line
    input_suspended = true;
    print_pv_info(root_record, io::now_us() - search_start_us, -SCORE_INFINITY, search::root_score,
                  SCORE_INFINITY);
  }

  input_suspended = false;
  wait_until_allowed_to_answer();

  input_suspended = true;
  print_bestmove(root_record);
  input_suspended = false;
  go_active = false;
}

}  // namespace shell
