#include "search/search_start.h"

#include <cstring>

#include "board/score_range.h"
#include "search/driver_state.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/search_control.h"
#include "search/strength.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// State entries above the root that a new search starts with zeroed (killers, moves); no
// line reaches beyond them.
constexpr int CLEARED_STATES = 256;

// The prepared root, kept for restore_root.
uint8_t root_board[POSITION_BOARD_PART];
PositionState root_state;
int64_t root_key_count = 0;

// The keys of the game from the state stack of game, oldest first, ending with the root's.
void copy_key_history(Position& record, const Position& game, bool analysis) {
  const int64_t current = game.state - game.state_stack;
  for (int64_t i = 0; i <= current; ++i) record.key_history[i] = game.state_stack[i].key;
  root_key_count = current;
  if (!analysis) return;
  for (int64_t i = 0; i < current; ++i) {
    bool recurs = false;
    for (int64_t j = i + 2; j < current && !recurs; j += 2)
      recurs = game.state_stack[j].key == game.state_stack[i].key;
    if (!recurs) record.key_history[i] = 0;
  }
}

void reset_search_results() {
  info_depth_enabled = false;
  root_score = 0;
  best_move = 0;
  best_move_depth = 0;
  previous_iteration_score = -MATE;
  easy_move = false;
  last_lines_reported = false;
  tablebase_root_moves[0] = 0;
}

// The searchmoves of the limits as the root filter's list (in analysis only).
void set_searchmoves(const SearchLimits& limits) {
  searchmoves_given = limits.analysis && limits.searchmoves_given;
  int n = 0;
  for (const Move m : limits.searchmoves)
    if (n < MAX_SEARCHMOVES - 1) searchmoves_list[n++] = m;
  searchmoves_list[n] = 0;
}

}  // namespace

Position& root_record() { return thread_positions[0]; }

void restore_root() {
  Position& record = root_record();
  if (!record.state_stack) attach_state_stack(record, allocate_state_stack());
  std::memcpy(record.board, root_board, POSITION_BOARD_PART);
  PositionState* stack = record.state_stack;
  std::memset(stack, 0, CLEARED_STATES * sizeof(PositionState));
  stack[1] = root_state;
  record.state = stack + 1;
  record.ply = 0;
  record.key_count = root_key_count;
  record.thread_index = 0;
  record.stop.store(false);
}

void prepare_search(const Position& game, const SearchLimits& limits, int64_t start_us) {
  tt_wait_ready();  // the start-up may still be clearing the table
  const bool analysis = limits.analysis;
  analysis_mode = analysis;
  reset_search_results();
  set_searchmoves(limits);
  begin_search_control(limits, start_us);

  Position& record = root_record();
  copy_key_history(record, game, analysis);
  record.nodes.set(0);
  record.tb_hits.set(0);
  std::memcpy(root_board, game.board, POSITION_BOARD_PART);
  root_state = *game.state;
  restore_root();
  begin_playing_level(limits.level, record);

  tt_age = uint8_t(tt_age + 1);
}

void run_prepared_search() {
  start_helpers(root_record(), current_limits().threads);
  set_search_running(true);
  run_iterative_deepening(root_record(), analysis_mode);
  set_search_running(false);
  make_root_choice(root_record().state->key);
  // Every helper is idle again before anyone reads the results.
  stop_helpers();
  restore_root();
  previous_search_depth = best_move_depth;
}

}  // namespace search
