// The exported network: quantisation refuses what the engine's integers cannot hold, and the
// engine evaluates the exported file exactly as the trainer's integer reference does and
// within a few centipawns of the trained float network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nnue/accumulator.h"
#include "nnue/network_file.h"
#include "nnue/training/float_network.h"
#include "nnue/training/quantised_network.h"
#include "nnue/training/trainer.h"
#include "../support/engine_process.h"
#include "training_fixture.h"

namespace {

using namespace training;

// Random weights up to half the clipping bounds: the integers come near their limits.
FloatNetwork wide_network(uint64_t seed) {
  FloatNetwork net;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (size_t i = 0; i < net.size(); ++i) net.params[i] = unit(rng) * net.limit_of(i) * 0.5f;
  net.out_bias() = 0.2f;
  net.refresh();
  return net;
}

std::string temporary_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("quarnel-train-test-") + name)).string();
}

struct OverflowCase {
  const char* name;
  std::vector<std::pair<size_t, float>> weights;  // parameter index and value, the rest zero
  const char* reason;
  int hidden = nnue::HIDDEN;
};

class ExportRefused : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(ExportRefused, WhenIntegersWouldOverflow) {
  const OverflowCase& c = GetParam();
  FloatNetwork net(c.hidden);
  for (const auto& [index, value] : c.weights) net.params[index] = value;
  const auto q = std::make_unique<nnue::Network>();
  std::string error;
  EXPECT_FALSE(quantise(net, *q, error));
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

const FloatNetwork shape;
const OverflowCase overflow_cases[] = {
    // One quantum beyond what an accumulator of 32 features holds: 32 x 1024 = 32768, and
    // 2048 + 32 x 960 = 32768 for neuron 3 (the weight of feature 0 for neuron 3 is index 3).
    {"FirstLayerWeight", {{100, 1024.0f / nnue::QA}}, "hidden neuron 100"},
    {"BiasAndWeight", {{shape.ft_bias_offset() + 3, 2048.0f / nnue::QA}, {3, -960.0f / nnue::QA}}, "hidden neuron 3"},
    {"BeyondInt16", {{5, 40000.0f / nnue::QA}}, "16-bit"},
    {"OutputWeight", {{shape.out_weight_offset() + 7, -128.0f / nnue::QB}}, "output weight 7"},
    {"NotANumber", {{shape.out_weight_offset(), std::numeric_limits<float>::quiet_NaN()}}, "output weight 0"},
    {"OutputBias", {{shape.out_bias_offset(), 1e9f}}, "output bias"},
    {"AnotherWidth", {}, "hidden neurons", 16},
};

INSTANTIATE_TEST_SUITE_P(Training, ExportRefused, ::testing::ValuesIn(overflow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Export, ClippedWeightsAlwaysExport) {
  // Every parameter at its bound, with the sign that adds up.
  FloatNetwork net;
  for (size_t i = 0; i < net.size(); ++i) net.params[i] = 1e6f;
  net.clip();
  const auto q = std::make_unique<nnue::Network>();
  std::string error;
  ASSERT_TRUE(quantise(net, *q, error)) << error;
  const std::string path = temporary_path("clipped.nnue");
  EXPECT_TRUE(write_network_file(path, *q, error)) << error;
  std::filesystem::remove(path);
}

TEST(Export, EngineEvaluatesTheFileAsTheReference) {
  const auto q = std::make_unique<nnue::Network>();
  std::string error;
  ASSERT_TRUE(quantise(wide_network(3), *q, error)) << error;
  const std::string path = temporary_path("reference.nnue");
  ASSERT_TRUE(write_network_file(path, *q, error)) << error;
  const auto engine = std::make_unique<nnue::Network>();
  ASSERT_TRUE(nnue::read_network_file(path, *engine, error)) << error;
  std::filesystem::remove(path);

  std::vector<std::string> fens = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                   "r1bqk2r/ppp1nppp/4p3/n5N1/2BPp3/P1P5/2P2PPP/R1BQK2R b KQkq - 0 1",
                                   "8/8/3k4/8/3K4/8/3P4/8 w - - 0 1"};
  for (const std::string& fen : fens) {
    const board::Position& p = training_test::position_of(fen);
    EXPECT_EQ(integer_evaluate(*q, make_training_position(p, 0, 1)), nnue::score_from_scratch(*engine, p)) << fen;
  }
}

// The integers compute the float network of their own values up to the roundings toward
// zero: less than a centipawn and a fortieth.
TEST(Export, IntegerEvaluationIsTheFloatOneOfTheFile) {
  const auto q = std::make_unique<nnue::Network>();
  std::string error;
  ASSERT_TRUE(quantise(wide_network(9), *q, error)) << error;
  const FloatNetwork net = dequantise(*q);
  for (const TrainingPosition& t : training_test::random_game_positions(200, 21))
    EXPECT_NEAR(evaluate(net, t), integer_evaluate(*q, t), 1.1);
}

// The agreement between trainer and engine, as a user checks it: after a short run, the
// engine loads the exported file (EvalFile, Use NNUE) and its eval command's network score
// of each WAC and real-game perft position is the trainer's integer evaluation and within
// a few centipawns of the trainer's float evaluation.
TEST(Export, EngineAgreesWithTheTrainedNetwork) {
  const TrainingSettings settings = training_test::short_run(4, 1024, 0.005);
  OptimiserState state;
  state.net.randomise(4);
  Trainer trainer(settings, state);
  training_test::train_all_epochs(trainer, settings, training_test::random_game_positions(40000, 31), 1);
  const auto q = std::make_unique<nnue::Network>();
  std::string error;
  ASSERT_TRUE(quantise(state.net, *q, error)) << error;
  const std::string path = temporary_path("agreement.nnue");
  ASSERT_TRUE(write_network_file(path, *q, error)) << error;

  test_support::EngineProcess engine;
  engine.send("setoption name EvalFile value " + path);
  engine.send("setoption name Use NNUE value true");
  double sum = 0, largest = 0;
  int count = 0;
  for (const char* file : {"wac.epd", "perft_marcel.epd"}) {
    std::ifstream epd(std::string(QUARNEL_DATA_DIR) + "/" + file);
    for (std::string line; std::getline(epd, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string placement, side, castling, ep;
      words >> placement >> side >> castling >> ep;
      const std::string fen = placement + " " + side + " " + castling + " " + ep;
      const TrainingPosition t = make_training_position(training_test::position_of(fen), 0, 1);
      engine.send("position fen " + fen);
      engine.send("eval");
      const std::vector<std::string> lines = engine.read_until_prefix("network eval ");
      ASSERT_FALSE(lines.empty()) << fen;
      const int engine_score = std::stoi(lines.back().substr(std::string("network eval ").size()));
      ASSERT_EQ(integer_evaluate(*q, t), engine_score) << fen;
      const double d = std::fabs(evaluate(state.net, t) - engine_score);
      sum += d, largest = std::max(largest, d), ++count;
    }
  }
  std::filesystem::remove(path);
  ASSERT_GT(count, 400);
  // Under a centipawn and a fortieth, the integer divisions' share, when the network is
  // trained with its weights rounded as quantisation rounds them; 4.8 on average and 16.7
  // at most when it was trained unrounded.
  EXPECT_LT(sum / count, 3.0);
  EXPECT_LT(largest, 15.0);
}

}  // namespace
