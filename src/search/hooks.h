// The narrow hooks through which the search calls up into the shell (which installs them):
// the controller's poll and the output of the root search.  Defaults do nothing, so tests
// and tools can run the search without a shell.
#pragma once

#include "board/position.h"

namespace search {

// Thread 0's poll, after the search's own limits (search_control.h), and at the end of every
// iteration: reads the controller's commands and writes the once-a-second line.  It never
// leaves by an exception; a stop it reads calls request_stop.
extern void (*controller_poll_hook)(board::Position& p);

// Called at the end of every iteration with its depth in plies, before the search judges
// its limits: an observer for tests and tools.
extern void (*iteration_hook)(board::Position& p, int plies);

// Writes the principal-variation line for the root move m, confirmed at depth (half plies),
// with the window (alpha, beta) that produced score.  The position is at its search root
// and must be returned unchanged.  The elapsed time is the shell's to measure.  Called by
// whichever search thread found the new best move (on its copy of the root), with no lock
// of the search held, never by two at once, and never for a best move older than one
// already written.
extern void (*print_pv_info_hook)(board::Position& p, board::Move m, int depth, int alpha, int score, int beta);

// Writes the lines of a search with several (multipv_lines > 1), as current_lines gives
// them: at the end of an iteration (iteration_end), and after each line of it, when the
// shell finds the search long enough for a look at the lines so far.  Called by thread 0 on
// the search root.
extern void (*print_lines_hook)(board::Position& p, bool iteration_end);

// Announces the start of an iteration of the given depth in plies ("info depth").
extern void (*print_info_depth_hook)(int plies);

// Called when the root starts searching a move of the root position p, with its number in
// the root's order (1 for the first).  Called by the thread that takes the move, with no
// lock of the search held.
extern void (*root_move_started_hook)(const board::Position& p, board::Move m, int number);

}  // namespace search
