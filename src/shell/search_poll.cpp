#include "shell/search_poll.h"

#include "board/hooks.h"
#include "board/score_range.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/hooks.h"
#include "search/stop.h"
#include "shell/command_loop.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/search_driver.h"
#include "shell/time_control.h"
#include "shell/uci_output.h"

namespace shell {

namespace {

constexpr int64_t INFO_INTERVAL_US = 1000000;
// Iterations shorter than this many plies end too fast for the time rules to matter.
constexpr int FIRST_TIMED_ITERATION = 8;

// A root score that announces a mate in at most mate_limit moves for the side to move.
bool mate_found() {
  const int score = search::root_score;
  return score > board::MATE_TEXT_BOUND && board::moves_to_mate(score) <= mate_limit;
}

// A limit on the work itself (depth, nodes, mate) ends the search proper, as running out of
// iterations does; the go command then still answers only when the protocol allows it:
// an infinite search after stop, a ponder search after ponderhit or stop.
[[noreturn]] void end_search_at_limit() {
  if (!pondering && !infinite_search) request_stop();
  input_suspended = true;  // nothing is read while the search unwinds
  throw search::SearchStopped{};
}

void node_poll(board::Position& p) { poll_during_search(p, 0); }

void pv_info_from_search(board::Position& p, int alpha, int score, int beta) {
  print_pv_info(p, io::now_us() - search_start_us, alpha, score, beta);
}

// A long search also shows its lines as each is done, not only when the iteration ends.
constexpr int64_t LINES_REFRESH_AFTER_US = 3000000;

void lines_from_search(board::Position& p, bool iteration_end) {
  const int64_t elapsed = io::now_us() - search_start_us;
  if (iteration_end || elapsed >= LINES_REFRESH_AFTER_US) print_lines(p, elapsed);
}

}  // namespace

void poll_during_search(board::Position&, int plies) {
  if (input_suspended || !search_running) return;
  const int64_t elapsed = io::now_us() - search_start_us;

  // Limits on the work itself hold whatever the clock says, also while pondering.
  if (plies == depth_limit) end_search_at_limit();
  if (node_limit && searched_nodes() >= node_limit) end_search_at_limit();
  if (plies && mate_limit && mate_found()) end_search_at_limit();

  if (elapsed - last_info_us > INFO_INTERVAL_US) print_time_info(elapsed);

  if (!pondering && !infinite_search && (plies == 0 || plies >= FIRST_TIMED_ITERATION)) {
    if (elapsed > hard_limit_us) request_stop();
    // The soft limits are judged at iteration ends, and at a node poll only right after a
    // ponderhit, whose pondering time already counts against them.
    if (plies != 0 || recheck_time) {
      recheck_time = false;
      if (!search::score_dropped && elapsed >= soft_limit_us) request_stop();
      if (search::easy_move && elapsed >= easy_move_limit_us) request_stop();
      if (!search::best_move_changing && !search::score_dropped &&
          elapsed >= three_quarter_limit_us)
        request_stop();
    }
  }

  // Commands read here act on main_position; a stop among them leaves by the exception.
  while (input_available()) read_command_line(main_position);
  // No line comes after the end of input, but a search begun since (a benchmark's next
  // position) that would wait for a stop is stopped as the last line's search was.
  if (input_has_ended()) read_command_line(main_position);
}

void install_search_hooks() {
  board::node_poll_hook = node_poll;
  search::iteration_poll_hook = poll_during_search;
  search::print_pv_info_hook = pv_info_from_search;
  search::print_info_depth_hook = print_info_depth;
  search::root_move_started_hook = print_currmove;
  search::print_lines_hook = lines_from_search;
}

}  // namespace shell
