// The ponder move of the bestmove line: the reply the search expects to its best move.
#pragma once

#include "board/position.h"

namespace search {

// With root at the search's root: best is made, and the move the tables give for the
// position after it (or, with the Ponder option on and no such entry, the move a short search
// of that position finds) is returned when it is legal there; 0 otherwise.  root is left as
// it was.  The short search counts no node of the finished search and polls nothing.
board::Move ponder_move(board::Position& root, board::Move best);

}  // namespace search
