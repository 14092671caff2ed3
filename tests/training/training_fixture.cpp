/*
 * Builds positions, training data and short runs for the trainer's tests. position_of and
 * random_game_positions both write to one shared board record, so a reference from the first loses
 * its position when either runs again. The namespace-scope initialiser registers the board tables
 * with gtest before the tests start.
 */
#include "training_fixture.h"

#include <gtest/gtest.h>

#include <random>

#include "../support/board_tables.h"
#include "../support/game_position.h"
#include "../support/scratch_position.h"
#include "nnue/training/position_filter.h"
#include "nnue/training/synthetic_games.h"

namespace training_test {

namespace {

::testing::Environment* const board_tables =
    ::testing::AddGlobalTestEnvironment(new test_support::BoardTablesEnvironment);

}  // namespace

board::Position& position_of(const std::string& fen_and_moves) {
  return test_support::set_game(test_support::scratch_position(), fen_and_moves);
}

std::vector<training::TrainingPosition> random_game_positions(size_t count, uint64_t seed) {
  std::vector<training::TrainingPosition> out;
  training::FilterCounts counts;
  training::PositionFilters every_ply;
  // Lets the opening plies through; the other filters keep their defaults, so captures, for one,
  // are still dropped.
  every_ply.min_ply = 0;
  board::Position& p = test_support::scratch_position();
  // Neighbouring seeds share games: seed 1's second game is seed 2's first.
  for (uint64_t g = 0; out.size() < count; ++g) {
    const training::Game game = training::random_game(p, seed + g, 100);
    training::collect_positions(p, game.moves, game.result, every_ply, counts, out);
  }
  // The last game may overshoot count, so its surplus is cut.
  out.resize(count);
  return out;
}

training::TrainingSettings short_run(int epochs, int batch_size, double learning_rate) {
  training::TrainingSettings s;
  s.epochs = epochs;
  s.batch_size = batch_size;
  s.learning_rate = learning_rate;
  s.result_weight = 0;
  s.scale = 400;
  s.threads = 2;
  return s;
}

void train_all_epochs(training::Trainer& trainer, const training::TrainingSettings& settings,
                      const std::vector<training::TrainingPosition>& positions, uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (int epoch = 0; epoch < settings.epochs; ++epoch)
    trainer.train_epoch(positions.data(), positions.size(), epoch, rng);
}

}  // namespace training_test
