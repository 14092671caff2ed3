// Making and unmaking moves and null moves, written once per side.  Definitions are in
// make_move_impl.h so that the search can inline them.
#pragma once

#include "board/position.h"

namespace board {

// The board's moves know nothing of searches: the search counts its nodes and polls in its
// own wrappers around them (search/search_moves.h).

template <Color Us> inline void make_move(Position& p, Move m);
template <Color Us> inline void unmake_move(Position& p, Move m);  // Us made the move

// make_move for the side to move; no node is counted, as by every move outside the search.
inline void make_move_uncounted(Position& p, Move m);
// unmake_move of the side that made the last move.
inline void unmake_move_by_side(Position& p, Move m);
// The side to move passes.
inline void make_null(Position& p);
inline void unmake_null(Position& p);

}  // namespace board

#include "board/make_move_impl.h"
