// Training positions from game files: a file of random games loads through the filters
// into a short run whose loss falls, and damaged files are refused with their reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "nnue/training/game_files.h"
#include "nnue/training/synthetic_games.h"
#include "nnue/training/trainer.h"
#include "training_fixture.h"

namespace {

using namespace training;

// Only the name differs between calls, so tests that may run at the same time need different
// names.
std::string temporary_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("quarnel-train-test-") + name)).string();
}

// A file of random games scored by material.
std::string random_game_file(const char* name, int games) {
  // Each game gets its own seed, 100 + g, so the games differ but every run of the test writes the
  // same ones.
  const std::string path = temporary_path(name);
  // Clears what an interrupted run may have left, so that the file holds these games alone.
  std::filesystem::remove(path);
  board::Position& p = training_test::position_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  std::vector<Game> all;
  for (int g = 0; g < games; ++g) {
    all.push_back(random_game(p, 100 + g, 80));
    // Packed after the game was made, which relies on p standing at the starting position again;
    // the next game starts from the same p.
    all.back().start = pack_position(p);
  }
  std::string error;
  // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
  EXPECT_TRUE(append_games(path, all, error)) << error;
  return path;
}

TEST(TrainerLoad, LoadIntoARunWhoseLossFalls) {
  const std::string path = random_game_file("games.bin", 300);
  std::vector<TrainingPosition> positions;
  FilterCounts counts;
  std::string error;
  PositionFilters filters;
  ASSERT_TRUE(load_game_file(path, filters, positions, counts, error)) << error;
  EXPECT_EQ(counts.games, 300u);
  EXPECT_EQ(counts.kept, positions.size());
  // Every position is either kept or counted under exactly one filter; one counted for two reasons
  // would break this sum.
  EXPECT_EQ(counts.positions, counts.kept + counts.early_ply + counts.in_check + counts.capture_or_promotion +
                                  counts.mate_score + counts.large_score);
  // At least 16 early plies are dropped from each game on average, 4800 over the 300 games.
  EXPECT_GE(counts.early_ply, 300u * 16);
  ASSERT_GT(positions.size(), 5000u);

  shuffle_positions(positions, 1);
  const TrainingSettings settings = training_test::short_run(8, 256, 0.01);
  OptimiserState state(32);
  state.net.randomise(2);
  Trainer trainer(settings, state);
  // Measured before training and again afterwards on the same positions, so the fall shows that
  // the network fits them, not how it does on new ones.
  const double before = trainer.loss(positions.data(), positions.size());
  training_test::train_all_epochs(trainer, settings, positions, 3);
  EXPECT_LT(trainer.loss(positions.data(), positions.size()), before * 0.6);
  std::filesystem::remove(path);
}

TEST(TrainerLoad, DamagedFilesAreRefusedWithTheirReason) {
  const std::string path = random_game_file("damaged.bin", 5);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Rewrites the file with the given bytes and expects loading to fail. The error must contain the
  // path and be more than ten characters longer than it, so the path alone is not enough as a
  // reason.
  auto refused = [&](std::vector<char> bytes, const char* what) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    std::vector<TrainingPosition> positions;
    FilterCounts counts;
    std::string error;
    EXPECT_FALSE(load_game_file(path, PositionFilters{}, positions, counts, error)) << what;
    EXPECT_NE(error.find(path), std::string::npos) << what << ": " << error;
    EXPECT_GT(error.size(), path.size() + 10) << what << ": " << error;
  };
  refused(std::vector<char>(good.begin(), good.end() - 3), "truncated");
  // A fresh copy of the good bytes, so that the wrong first byte is the only damage.
  std::vector<char> bytes = good;
  bytes[0] = 'X';
  refused(bytes, "wrong magic");
  refused({}, "empty");
  std::filesystem::remove(path);
  // With the file removed, the same call must fail with an error too.
  std::vector<TrainingPosition> positions;
  FilterCounts counts;
  std::string error;
  EXPECT_FALSE(load_game_file(path, PositionFilters{}, positions, counts, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
