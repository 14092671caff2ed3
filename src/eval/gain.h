// eval/gain.h: the positional-gain statistics the evaluation feeds for the move ordering.
#pragma once

#include "board/position.h"

namespace eval {

// After a quiet move has been evaluated (and the position before it was evaluated in full):
// remembers in the thread's max_gain entry of the moved piece and from-to pair the largest
// positional gain seen, letting the stored value decay by one when the move gains less.
void record_gain(board::Position& p, board::Move move);

}  // namespace eval
