// eval/pawn_endings.h: evaluation of positions with kings and pawns only: the pawn entry's
// endgame half, unstoppable passers by the rule of the square and king escort, the rook-pawn
// draw, and king and pawn against king from the bitbases.
#pragma once

#include "board/position.h"
#include "eval/pawn_hash.h"
#include "eval/piece_terms.h"

namespace eval {

// Builds the square and escort sets (start-up, after the board tables).
void build_pawn_ending_tables();

// The score of a pawn ending from the side to move Us's view, given the material score e
// (White's view), the material scale and a valid pawn entry; fills the attack fields with the
// pawn and king attacks (no x-ray blockers).
template <board::Color Us>
int pawn_ending_value(const board::Position& p, int e, int scale, uint8_t eval_flags, const PawnEntry& entry,
                      AttackFields& out);

// The evaluation's path for pawn endings: computes the entry if the local copy fails its check,
// then writes eval and the attack fields of the current state.
template <board::Color Us> void evaluate_pawn_ending(board::Position& p, int e, int scale, PawnEntry& entry);

}  // namespace eval
