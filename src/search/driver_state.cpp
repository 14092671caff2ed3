/*
 * Defines the search's shared state with its starting values, and the lookups that read its move
 * lists and report lines.
 */
#include "search/driver_state.h"

#include "board/score_range.h"

namespace search {

RootMove root_moves[MAX_ROOT_MOVES];
std::atomic<int> root_score{0};
std::atomic<board::Move> best_move{0};
std::atomic<int> best_move_depth{0};
int previous_search_depth = 1000;
int previous_iteration_score = -board::MATE;
bool analysis_mode = false;
std::atomic<bool> easy_move{false};
std::atomic<bool> score_dropped{false};
std::atomic<bool> best_move_changing{false};
bool hash_shortcut_armed = false;
bool searchmoves_given = false;
uint32_t searchmoves_list[MAX_SEARCHMOVES];

bool in_searchmoves(board::Move m) {
  // The index bound ends the scan of a full list that has no zero; the mask drops bits above the
  // move code.
  for (int i = 0; i < MAX_SEARCHMOVES && searchmoves_list[i]; ++i)
    if ((searchmoves_list[i] & board::MOVE_MASK) == m) return true;
  return false;
}
board::Move tablebase_root_moves[MAX_ROOT_MOVES];

bool allowed_by_tablebases(board::Move m) {
  if (!tablebase_root_moves[0]) return true;
  for (int i = 0; tablebase_root_moves[i]; ++i)
    if (tablebase_root_moves[i] == m) return true;
  return false;
}
bool ponder_option = false;
int multipv_option = 1;
int multipv_lines = 1;
PvLine pv_lines[MAX_MULTIPV];
PvLine finished_lines[MAX_MULTIPV];
int lines_done = 0;
int iteration_depth = 0;
std::atomic<bool> info_depth_enabled{false};
std::atomic<int> finished_iteration_seldepth{0};
int max_search_ply = 200;
bool last_lines_reported = false;

// out receives pointers into pv_lines and finished_lines, not copies, so they show later changes
// to those arrays.
int current_lines(const PvLine** out) {
  int n = 0;
  const auto take = [&](const PvLine& line) {
    if (n == multipv_lines || !line.move) return;
    for (int i = 0; i < n; ++i)
      if (out[i]->move == line.move) return;
    out[n++] = &line;
  };
  for (int i = 0; i < lines_done; ++i) take(pv_lines[i]);
  // Until the line under way has a best move, its slot may hold an earlier iteration's line; the
  // depth tells them apart.
  if (lines_done < multipv_lines && pv_lines[lines_done].depth == iteration_depth)
    take(pv_lines[lines_done]);
  // With three lines wanted, A searched so far and B, A, C finished last time, the report is A, B,
  // C.
  for (int i = 0; i < multipv_lines; ++i) take(finished_lines[i]);
  return n;
}

}  // namespace search
