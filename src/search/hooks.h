// The narrow hooks through which the search calls up into the shell (which installs them):
// the poll after each iteration and the output of the root search.  Defaults do nothing,
// so tests and tools can run the search without a shell.
#pragma once

#include "board/position.h"

namespace search {

// Called by the depth loop after each finished iteration with the depth just finished, in
// plies.  Applies the depth and time limits and reads pending commands; it may leave by
// throwing SearchStopped.
extern void (*iteration_poll_hook)(board::Position& p, int plies);

// Writes the principal-variation line for best_move with the window (alpha, beta) that
// produced score.  The position is at its search root and must be returned unchanged.  The
// elapsed time is the shell's to measure: it owns the search's time origin.  Called by
// whichever search thread found the new best move (on its copy of the root), never by two
// at once.
extern void (*print_pv_info_hook)(board::Position& p, int alpha, int score, int beta);

// Writes the lines of a search with several (multipv_lines > 1), as current_lines gives
// them: at the end of an iteration (iteration_end), and after each line of it, when the
// shell finds the search long enough for a look at the lines so far.  Called by thread 0 on
// the search root.
extern void (*print_lines_hook)(board::Position& p, bool iteration_end);

// Announces the start of an iteration of the given depth in plies ("info depth").
extern void (*print_info_depth_hook)(int plies);

// Called when the root starts searching a move of the root position p, with its number in
// the root's order (1 for the first).  Called by the thread that takes the move, never by
// two at once.
extern void (*root_move_started_hook)(const board::Position& p, board::Move m, int number);

}  // namespace search
