// eval/describe.h: the text of the eval command, the static evaluation broken into its
// main terms.
#pragma once

#include <string>

#include "board/position.h"

namespace eval {

// The terms (material, piece-square, pawns, pieces, king safety, passed pawns, phase and
// scale) from White's view, then the line "static eval <cp> (side to move)".  Reads the
// position only; the score is the one a full-window evaluation gives (the cache and the
// TripleBases aside).  With Use NNUE on, then the network's score and the score the
// evaluation makes of it.
std::string describe_evaluation(const board::Position& p);

}  // namespace eval
