// What the trainer's tests share: positions set up from FEN text or taken from random games
// scored by material, with the board tables built once.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"
#include "nnue/training/trainer.h"
#include "nnue/training/training_position.h"

namespace training_test {

// The suite's one position record, set up from the FEN text (with optional moves).
board::Position& position_of(const std::string& fen_and_moves);

// Positions of random games with their material scores, every ply kept.
std::vector<training::TrainingPosition> random_game_positions(size_t count, uint64_t seed);

// The settings of the suite's short runs: the material scores alone as the target (result
// weight 0, which the first layer can hold exactly) on a scale of 400, two threads.
training::TrainingSettings short_run(int epochs, int batch_size, double learning_rate);

// All the settings' epochs over the positions, the batch order drawn from the seed.
void train_all_epochs(training::Trainer& trainer, const training::TrainingSettings& settings,
                      const std::vector<training::TrainingPosition>& positions, uint64_t seed);

}  // namespace training_test
