// Static exchange test.
#pragma once

#include "board/position.h"

namespace board {

// True when the move of side Us (origin and destination only) does not lose more than 60
// points in the exchange on its destination.  Never pass captures of an equal or more
// valuable victim.  Needs the mover's x-ray blockers of the current state.
template <Color Us> bool see_ok(const Position& p, Move m);

}  // namespace board
