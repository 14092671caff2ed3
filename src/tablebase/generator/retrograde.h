// Retrograde analysis of one material: every node's value with the distance to mate, from
// the mates and from the moves that leave the material (captures and promotions, whose values
// come from endings solved before), by going backwards one ply at a time.
#pragma once

#include <memory>

#include "tablebase/generator/endgame_set.h"

namespace tablebase::gen {

// Solves the material; every ending its captures and promotions reach must be in `solved`.
std::unique_ptr<SolvedTable> solve_material(const Material& m, const EndgameSet& solved,
                                            int threads, const ProgressSink& progress);

}  // namespace tablebase::gen
