// Games of random legal moves scored by material, for the trainer's speed benchmark and its
// tests: positions with the piece counts of real games and a target that a network can
// learn, without a generator run.
#pragma once

#include <cstdint>
#include <vector>

#include "board/position.h"
#include "nnue/training/game_record.h"

namespace training {

// The material balance in centipawns (pawn 100, knight and bishop 300, rook 500, queen
// 900), side to move's view.
int material_score(const board::Position& p);

// One game from the start position of at most max_plies random legal moves drawn from rng,
// each scored by material_score, the result the sign of White's material at the end.  p is
// left at the start position.
Game random_game(board::Position& p, uint64_t seed, int max_plies);

}  // namespace training
