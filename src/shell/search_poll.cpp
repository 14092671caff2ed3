#include "shell/search_poll.h"

#include "io/output.h"
#include "search/hooks.h"
#include "search/search_control.h"
#include "shell/command_loop.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/uci_output.h"

namespace shell {

namespace {

constexpr int64_t INFO_INTERVAL_US = 1000000;

// Elapsed time of the last "info time" line.
int64_t last_info_us = 0;

void pv_info_from_search(board::Position& p, board::Move m, int depth, int alpha, int score, int beta) {
  print_pv_info(p, search::search_elapsed_us(), m, depth, alpha, score, beta);
}

// A long search also shows its lines as each is done, not only when the iteration ends.
constexpr int64_t LINES_REFRESH_AFTER_US = 3000000;

void lines_from_search(board::Position& p, bool iteration_end) {
  const int64_t elapsed = search::search_elapsed_us();
  if (iteration_end || elapsed >= LINES_REFRESH_AFTER_US) print_lines(p, elapsed);
}

}  // namespace

void reset_search_poll() { last_info_us = 0; }

void poll_during_search(board::Position&) {
  if (input_suspended) return;
  const int64_t elapsed = search::search_elapsed_us();
  if (elapsed - last_info_us > INFO_INTERVAL_US) {
    last_info_us = elapsed;
    print_time_info(elapsed);
  }
  // Commands read here act on main_position.  A stop among them ends the search at its next
  // node entries; the lines after it wait until the search has answered, as they would
  // after any other search.
  while (!search::stop_requested() && input_available()) read_command_line(main_position);
  // No line comes after the end of input, but a search begun since (a benchmark's next
  // position) that would wait for a stop is stopped as the last line's search was.
  if (input_has_ended()) read_command_line(main_position);
}

void install_search_hooks() {
  search::controller_poll_hook = poll_during_search;
  search::print_pv_info_hook = pv_info_from_search;
  search::print_info_depth_hook = print_info_depth;
  search::root_move_started_hook = print_currmove;
  search::print_lines_hook = lines_from_search;
}

}  // namespace shell
