// The search driver.  It starts the search as every search starts (search_start.h), on the
// record of search thread 0, runs the depth loop until it ends or a stop throws out of it,
// and writes the final lines.  Stopping is always a throw from the poll,
// so everything worth reporting lives in the search's driver globals, never in the
// abandoned frames.
#include "shell/search_driver.h"

#include "board/hooks.h"
#include "board/perft.h"
#include "board/score_range.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/parallel.h"
#include "search/search_start.h"
#include "shell/clock_delay.h"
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

bool go_active = false;

// An infinite search answers only after stop; a ponder search only after ponderhit or stop.
// Commands are served normally meanwhile (no search is running).
void wait_until_allowed_to_answer() {
  while (infinite_search && !stop_requested && !batch_mode) read_command_line(main_position);
  while (pondering && !stop_requested && !ponderhit_received && !batch_mode)
    read_command_line(main_position);
}

// A searchmoves list that names no legal move would leave the root without a move, which a
// controller reads as mate or stalemate: the search then takes every move, and says so.
void keep_searchmoves_playable(Position& p) {
  if (!search::analysis_mode || !search::searchmoves_given) return;
  const auto legal = perft_divide(p, 1);
  for (const auto& [move, count] : legal)
    if (search::in_searchmoves(move)) return;
  search::searchmoves_given = false;
  if (!legal.empty())
    io::uci_print("info string no legal move among the searchmoves: searching every move\n");
}

}  // namespace

bool go_in_progress() { return go_active; }

// The work of every slot of the search's threads.
uint64_t searched_nodes() { return search::searched_nodes(search::search_threads()); }

uint64_t main_thread_nodes() { return search::root_record().nodes.get(); }

uint64_t tablebase_hits() { return search::tablebase_hits(search::search_threads()); }

void start_search(Position& p) {
  keep_searchmoves_playable(p);
  go_active = true;
  input_suspended = false;
  new_game_pending = false;
  search_start_us = io::now_us();
  ponderhit_received = false;

  search::prepare_search(p, search::analysis_mode);
  node_poll_counter.count = 0;
  // Every 4096 White moves is several milliseconds of search: a short clock polls more often.
  node_poll_mask = hard_limit_us < 1000000 ? 255 : hard_limit_us < 5000000 ? 1023 : 4095;
  publish_hard_deadline();
  allow_triplebase_eval();

  Position& root = search::root_record();
  input_suspended = true;
  const bool settled = root_tablebase_probe(root);
  if (!settled) {
    input_suspended = false;
    search_running = true;
    // Threads and Multiprocessor take effect here, at the start of a search.
    search::run_prepared_search(search_thread_count());
    search_running = false;
    input_suspended = true;
    const int64_t elapsed = io::now_us() - search_start_us;
    if (search::multipv_lines > 1)
      print_lines(root, elapsed);
    else
      print_pv_info(root, elapsed, -SCORE_INFINITY, search::root_score, SCORE_INFINITY);
  }

  input_suspended = false;
  wait_until_allowed_to_answer();

  input_suspended = true;
  print_bestmove(root);
  note_bestmove_written(io::now_us() - search_start_us, hard_limit_us);
  input_suspended = false;
  go_active = false;
}

}  // namespace shell
