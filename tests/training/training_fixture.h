// What the trainer's tests share: positions set up from FEN text or taken from random games
// scored by material, with the board tables built once.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"
#include "nnue/training/training_position.h"

namespace training_test {

// The suite's one position record, set up from the FEN text (with optional moves).
board::Position& position_of(const std::string& fen_and_moves);

// Positions of random games with their material scores, every ply kept.
std::vector<training::TrainingPosition> random_game_positions(size_t count, uint64_t seed);

}  // namespace training_test
