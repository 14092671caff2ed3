// Training as a whole: the loss falls on positions whose target a network can learn, a
// stopped run resumed from its checkpoint goes on exactly as an unbroken one, and the
// scale fit finds the scale the results were drawn with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nnue/training/checkpoint.h"
#include "nnue/training/scale_fit.h"
#include "nnue/training/trainer.h"
#include "training_fixture.h"

namespace {

using namespace training;

// The tests below loop over epochs themselves, but the ten given here still decides where the
// learning rate drops, so the three epochs of the resume test all run at the full rate.
TrainingSettings small_run() { return training_test::short_run(10, 256, 0.01); }

TEST(TrainingRun, LossFallsOnMaterialScores) {
  const std::vector<TrainingPosition> data = training_test::random_game_positions(12000, 1);
  // The last 1000 of the 12000 positions are kept out of train_epoch, which gets the first 11000.
  const size_t validation = 1000;
  OptimiserState state(32);
  state.net.randomise(1);
  Trainer trainer(small_run(), state);
  const TrainingPosition* held_out = data.data() + data.size() - validation;
  const double before = trainer.loss(held_out, validation);
  std::mt19937_64 rng(1);
  double last_training = 0;
  for (int epoch = 0; epoch < 10; ++epoch)
    last_training = trainer.train_epoch(data.data(), data.size() - validation, epoch, rng);
  const double after = trainer.loss(held_out, validation);
  EXPECT_LT(after, before * 0.5) << "validation loss " << before << " -> " << after;
  // The training loss is held against the same starting value, the untrained network's loss on the
  // held-out positions.
  EXPECT_LT(last_training, before * 0.5);
}

// One run does three epochs in a row, the other does one, goes through a file and does two more.
// Both start from network seed 3 and generator seed 5, so a difference at the end comes from the
// break.
TEST(TrainingRun, ResumedRunEqualsUnbrokenRun) {
  const std::vector<TrainingPosition> data = training_test::random_game_positions(3000, 2);
  const TrainingSettings settings = small_run();

  OptimiserState unbroken(16);
  unbroken.net.randomise(3);
  {
    Trainer trainer(settings, unbroken);
    std::mt19937_64 rng(5);
    for (int epoch = 0; epoch < 3; ++epoch) trainer.train_epoch(data.data(), data.size(), epoch, rng);
  }

  const std::string path = (std::filesystem::temp_directory_path() / "quarnel-train-test-resume.ckpt").string();
  std::string error;
  {
    Checkpoint first(16);
    first.state.net.randomise(3);
    Trainer trainer(settings, first.state);
    std::mt19937_64 rng(5);
    trainer.train_epoch(data.data(), data.size(), 0, rng);
    // The generator's text form holds its whole state, so the resumed run draws the batch orders
    // that the unbroken one drew for its second and third epochs.
    std::ostringstream rng_state;
    rng_state << rng;
    first.rng_state = rng_state.str();
    first.epochs_done = 1;
    // Made-up losses, exact in binary, that only have to come back from the file.
    first.history.push_back({0.5, 0.25});
    ASSERT_TRUE(save_checkpoint(path, first, error)) << error;
  }
  Checkpoint resumed;
  ASSERT_TRUE(load_checkpoint(path, resumed, error)) << error;
  // Has to stop the test on a mismatch, since the memcmp below reads as many floats as the
  // unbroken network holds.
  ASSERT_EQ(resumed.state.net.hidden, 16);
  EXPECT_EQ(resumed.epochs_done, 1);
  ASSERT_EQ(resumed.history.size(), 1u);
  EXPECT_EQ(resumed.history[0].validation, 0.25);
  {
    Trainer trainer(settings, resumed.state);
    std::mt19937_64 rng;
    std::istringstream(resumed.rng_state) >> rng;
    // Epoch numbers go on from 1 because the learning rate depends on them.
    for (int epoch = 1; epoch < 3; ++epoch) trainer.train_epoch(data.data(), data.size(), epoch, rng);
  }
  EXPECT_EQ(resumed.state.steps, unbroken.steps);
  // Compared bit for bit, without a tolerance: state that later steps depend on but the checkpoint
  // lost would show here.
  EXPECT_EQ(std::memcmp(resumed.state.net.params.data(), unbroken.net.params.data(),
                        unbroken.net.size() * sizeof(float)), 0);

  // A damaged checkpoint is refused, not half read.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(100);
  f.put('\x55');
  // Closing flushes the changed byte to disk before the file is loaded again.
  f.close();
  Checkpoint damaged;
  EXPECT_FALSE(load_checkpoint(path, damaged, error));
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
  std::filesystem::remove(path);
}

TEST(TrainingRun, LearningRateDropsAfterTwoThirds) {
  TrainingSettings s;
  s.epochs = 30;
  s.learning_rate = 0.01;
  OptimiserState state(4);
  const Trainer defaults(s, state);
  // With 30 epochs the drop falls at epoch 20: 19 still has the full rate, 20 a tenth of it. These
  // checks come before s changes, so they hold whether or not the trainer copies its settings.
  EXPECT_EQ(defaults.learning_rate(19), 0.01);
  EXPECT_NEAR(defaults.learning_rate(20), 0.001, 1e-12);
  s.lr_drop_epoch = 5;
  s.lr_drop = 0.5;
  const Trainer flagged(s, state);
  EXPECT_EQ(flagged.learning_rate(4), 0.01);
  EXPECT_EQ(flagged.learning_rate(5), 0.005);
}

TEST(ScaleFit, FindsTheScaleOfTheResults) {
  // Scores spread over +-1500, results drawn as a game between sides whose expected score
  // is sigmoid(score / 250), draws taking half of the middle.
  std::mt19937_64 rng(9);
  std::uniform_int_distribution<int> score(-1500, 1500);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<TrainingPosition> data(200000);
  for (TrainingPosition& t : data) {
    t = TrainingPosition{};
    t.score = int16_t(score(rng));
    const double p = sigmoid(t.score / 250.0), u = unit(rng);
    const double draw = 0.5 * std::min(p, 1 - p);
    // For p = 0.7, draw is 0.15: u below 0.55 is a win, below 0.85 a draw, the rest losses. The
    // expected score is 0.55 + 0.30 / 2 = 0.7, so the draws leave p unchanged.
    t.result = u < p - draw ? 2 : u < p + draw ? 1 : 0;
  }
  const ScaleFit fit = fit_scale(data.data(), data.size());
  EXPECT_NEAR(fit.scale, 250, 12);
  EXPECT_LT(fit.loss, result_prediction_loss(data.data(), data.size(), 400));
}

}  // namespace
