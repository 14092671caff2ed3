// Making and unmaking moves and null moves, written once per side.  Definitions are in
// make_move_impl.h so that the search can inline them.
#pragma once

#include "board/position.h"

namespace board {

// Counted: a move of the search, which counts a node for its thread and gives the polls of
// hooks.h their turn.  Uncounted: every other move (the shell's, the tablebase probes',
// perft's, the tests'), which neither counts nor polls.
enum class Counting { Counted, Uncounted };

template <Color Us, Counting C = Counting::Counted> inline void make_move(Position& p, Move m);
template <Color Us> inline void unmake_move(Position& p, Move m);  // Us made the move

// An uncounted make_move for the side to move.
inline void make_move_uncounted(Position& p, Move m);
// unmake_move of the side that made the last move.
inline void unmake_move_by_side(Position& p, Move m);
// The side to move passes; a counted null move counts a node but polls nothing.
template <Counting C = Counting::Counted> inline void make_null(Position& p);
inline void unmake_null(Position& p);

}  // namespace board

#include "board/make_move_impl.h"
