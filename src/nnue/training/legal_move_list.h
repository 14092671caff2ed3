// The legal moves of a position as a plain list, for the programs that replay, check and
// play whole games outside the search (the game files' reader, the data generator).
#pragma once

#include "board/movegen.h"
#include "board/position.h"

namespace training {

// Writes the legal moves of the side to move (move codes with their flags, as the
// generators give them) to out, which holds at least board::MAX_MOVES entries, and returns
// how many.  Computes the attack fields of the current state; the position is left as it
// was.
int legal_moves(board::Position& p, board::Move* out);

// Whether m (all 16 bits) is a legal move of the side to move.
bool is_legal_move(board::Position& p, board::Move m);

}  // namespace training
