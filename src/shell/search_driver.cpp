// The search driver.  It starts the search as every search starts (search_start.h), on the
// record of search thread 0, lets it run until its own limits or a stop end it, and writes
// the final lines.  Everything worth reporting lives in the search's driver globals.
#include "shell/search_driver.h"

#include "board/legal_moves.h"
#include "board/score_range.h"
#include "io/output.h"
#include "nnue/network_choice.h"
#include "search/driver_state.h"
#include "search/parallel.h"
#include "search/search_start.h"
#include "shell/answer_pace.h"
#include "shell/clock_delay.h"
#include "shell/command_loop.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/search_poll.h"
#include "shell/tablebase_calls.h"
#include "shell/uci_output.h"

namespace shell {

using namespace board;

namespace {

bool go_active = false;

// An infinite search answers only after stop; a ponder search only after ponderhit or stop
// (both of which end the pondering).  Commands are served normally meanwhile (no search is
// running).
void wait_until_allowed_to_answer() {
  while (search::infinite_search() && !batch_mode) read_command_line(main_position);
  while (search::pondering() && !batch_mode) read_command_line(main_position);
}

// A searchmoves list that names no legal move would leave the root without a move, which a
// controller reads as mate or stalemate: the search then takes every move, and says so.
void keep_searchmoves_playable(Position& p, search::SearchLimits& limits) {
  if (!limits.analysis || !limits.searchmoves_given) return;
  const LegalMoves legal = legal_moves(p);
  for (const Move m : limits.searchmoves)
    if (legal.contains(m)) return;
  limits.searchmoves_given = false;
  if (!legal.empty())
    io::uci_print("info string no legal move among the searchmoves: searching every move\n");
}

}  // namespace

bool go_in_progress() { return go_active; }

// The work of every slot of the search's threads.
uint64_t searched_nodes() { return search::searched_nodes(search::search_threads()); }

uint64_t main_thread_nodes() { return search::root_record().nodes.get(); }

uint64_t tablebase_hits() { return search::tablebase_hits(search::search_threads()); }

void start_search(Position& p, const search::SearchLimits& requested) {
  search::SearchLimits limits = requested;
  keep_searchmoves_playable(p, limits);
  go_active = true;
  input_suspended = false;
  new_game_pending = false;

  search::prepare_search(p, limits, io::now_us());
  reset_search_poll();
  allow_triplebase_eval();

  Position& root = search::root_record();
  input_suspended = true;
  const bool settled = root_tablebase_probe(root);
  if (!settled) {
    input_suspended = false;
    // A reduced level plays with the classical evaluation, which its table of levels was
    // measured with: with the network it would play far above the rating it stands for.
    const bool network = nnue::network_in_use;
    if (limits.level.limited) nnue::network_in_use = false;
    search::run_prepared_search();
    nnue::network_in_use = network;
    input_suspended = true;
    // A search that ended right after its last iteration's report has nothing to add.
    if (!search::last_lines_reported) {
      const int64_t elapsed = search::search_elapsed_us();
      if (search::multipv_lines > 1)
        print_lines(root, elapsed);
      else
        print_pv_info(root, elapsed, search::best_move, search::best_move_depth, -SCORE_INFINITY,
                      search::root_score, SCORE_INFINITY);
    }
  }

  input_suspended = false;
  wait_until_allowed_to_answer();
  keep_answer_pace(limits);

  input_suspended = true;
  print_bestmove(root);
  clock_delays().note_bestmove_written(search::search_elapsed_us(), limits.time.hard_us);
  input_suspended = false;
  go_active = false;
}

}  // namespace shell
