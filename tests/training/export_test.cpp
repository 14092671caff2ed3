// The exported network: quantisation refuses what the integers cannot hold, the file reads
// back as written, and the integer evaluation of the file is the one architecture.h
// defines, close to the float network's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "nnue/architecture.h"
#include "nnue/training/float_network.h"
#include "nnue/training/quantised_network.h"
#include "nnue/training/trainer.h"
#include "training_fixture.h"

namespace {

using namespace training;

// Random weights up to the clipping bounds: the integers reach their limits.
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
};

class ExportRefused : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(ExportRefused, WhenIntegersWouldOverflow) {
  const OverflowCase& c = GetParam();
  FloatNetwork net;  // zeros: only the case's weight counts
  for (const auto& [index, value] : c.weights) net.params[index] = value;
  QuantisedNetwork q;
  std::string error;
  EXPECT_FALSE(quantise(net, q, error));
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
}

const FloatNetwork shape;
const OverflowCase overflow_cases[] = {
    // One quantum beyond what an accumulator of 32 features holds: 32 x 1024 = 32768, and
    // 2048 + 32 x 960 = 32768.
    {"FirstLayerWeight", {{100, 1024.0f / nnue::QA}}, "accumulator"},
    {"BiasAndWeight", {{shape.ft_bias_offset() + 3, 2048.0f / nnue::QA}, {9, -960.0f / nnue::QA}}, "accumulator"},
    {"BeyondInt16", {{5, 40000.0f / nnue::QA}}, "16-bit"},
    {"OutputWeight", {{shape.out_weight_offset() + 7, -128.0f / nnue::QB}}, "output weight"},
    {"NotANumber", {{shape.out_weight_offset(), std::numeric_limits<float>::quiet_NaN()}}, "output weight"},
    {"OutputBias", {{shape.out_bias_offset(), 1e9f}}, "output bias"},
};

INSTANTIATE_TEST_SUITE_P(Training, ExportRefused, ::testing::ValuesIn(overflow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Export, ClippedWeightsAlwaysExport) {
  // Every parameter at its bound, with the sign that adds up.
  FloatNetwork net;
  for (size_t i = 0; i < net.size(); ++i) net.params[i] = 1e6f;
  net.clip();
  QuantisedNetwork q;
  std::string error;
  ASSERT_TRUE(quantise(net, q, error)) << error;
  const std::string path = temporary_path("clipped.nnue");
  EXPECT_TRUE(write_network_file(path, q, error)) << error;
  std::filesystem::remove(path);
}

TEST(Export, RefusesAnotherWidth) {
  QuantisedNetwork q;
  std::string error;
  ASSERT_TRUE(quantise(FloatNetwork(16), q, error));
  EXPECT_FALSE(write_network_file(temporary_path("narrow.nnue"), q, error));
  EXPECT_NE(error.find("hidden"), std::string::npos);
}

TEST(Export, FileReadsBackAndEvaluatesAsTheReference) {
  const FloatNetwork net = wide_network(3);
  QuantisedNetwork q;
  std::string error;
  ASSERT_TRUE(quantise(net, q, error)) << error;
  const std::string path = temporary_path("reference.nnue");
  ASSERT_TRUE(write_network_file(path, q, error)) << error;
  EXPECT_EQ(std::filesystem::file_size(path), nnue::FILE_HEADER_BYTES + nnue::PAYLOAD_BYTES);
  QuantisedNetwork back;
  ASSERT_TRUE(read_network_file(path, back, error)) << error;
  EXPECT_EQ(back.ft_weight, q.ft_weight);
  EXPECT_EQ(back.ft_bias, q.ft_bias);
  EXPECT_EQ(back.out_weight, q.out_weight);
  EXPECT_EQ(back.out_bias, q.out_bias);

  // The file's integers through architecture.h's arithmetic, written out here from the
  // board itself, against the trainer's reference evaluation.
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "r1bqk2r/ppp1nppp/4p3/n5N1/2BPp3/P1P5/2P2PPP/R1BQK2R b KQkq - 0 1",
                          "8/8/3k4/8/3K4/8/3P4/8 w - - 0 1"}) {
    const board::Position& p = training_test::position_of(fen);
    const int stm = p.white_to_move ? 0 : 1;
    int64_t sum = 0;
    for (int half = 0; half < 2; ++half) {
      const int view = half == 0 ? stm : stm ^ 1;
      for (int j = 0; j < nnue::HIDDEN; ++j) {
        int acc = back.ft_bias[j];
        for (int s = 0; s < 64; ++s)
          if (p.board[s]) {
            const int code = p.board[s];
            acc += back.ft_weight[size_t(nnue::feature_index(view, board::color_of(code), feature_kind(code), s)) *
                                      nnue::HIDDEN + j];
          }
        ASSERT_LE(std::abs(acc), 32767);
        const int64_t a = std::clamp(acc, 0, nnue::QA);
        sum += a * a * back.out_weight[half * nnue::HIDDEN + j];
      }
    }
    const int expected = int((sum / nnue::QA + back.out_bias) * nnue::OUTPUT_SCALE / (int64_t(nnue::QA) * nnue::QB));
    const TrainingPosition t = make_training_position(p, 0, 1);
    EXPECT_EQ(integer_evaluate(back, t), expected) << fen;
  }
  std::filesystem::remove(path);
}

// The integers compute the float network of their own values up to the roundings toward
// zero: less than a centipawn and a fortieth.
TEST(Export, IntegerEvaluationIsTheFloatOneOfTheFile) {
  QuantisedNetwork q;
  std::string error;
  ASSERT_TRUE(quantise(wide_network(9), q, error)) << error;
  const FloatNetwork net = dequantise(q);
  for (const TrainingPosition& t : training_test::random_game_positions(200, 21))
    EXPECT_NEAR(evaluate(net, t), integer_evaluate(q, t), 1.1);
}

TEST(Export, DamagedFilesAreRefused) {
  QuantisedNetwork q;
  std::string error;
  ASSERT_TRUE(quantise(wide_network(4), q, error));
  const std::string path = temporary_path("damaged.nnue");
  ASSERT_TRUE(write_network_file(path, q, error));
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto refused = [&](std::vector<char> bytes, const char* reason) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    QuantisedNetwork back;
    std::string why;
    EXPECT_FALSE(read_network_file(path, back, why));
    EXPECT_NE(why.find(reason), std::string::npos) << why;
  };
  std::vector<char> bytes = good;
  bytes[nnue::FILE_HEADER_BYTES + 1000] ^= 1;
  refused(bytes, "checksum");
  refused(std::vector<char>(good.begin(), good.end() - 1), "payload");
  bytes = good;
  bytes[0] = 'X';
  refused(bytes, "not a network file");
  bytes = good;
  bytes[16] ^= 1;  // the hidden size
  refused(bytes, "architecture");
  std::filesystem::remove(path);
}

}  // namespace

namespace {

// The trainer's half of the agreement between trainer and engine: after a short run, the
// float network and its quantised integers evaluate the positions of an EPD file within a
// few centipawns of each other (the engine computes the integers the same way).
TEST(Export, TrainedNetworkAgreesWithItsIntegers) {
  const std::vector<TrainingPosition> data = training_test::random_game_positions(40000, 31);
  TrainingSettings settings;
  settings.epochs = 4;
  settings.batch_size = 1024;
  settings.learning_rate = 0.005;
  settings.threads = 2;
  OptimiserState state;
  state.net.randomise(4);
  Trainer trainer(settings, state);
  std::mt19937_64 rng(1);
  for (int epoch = 0; epoch < settings.epochs; ++epoch) trainer.train_epoch(data.data(), data.size(), epoch, rng);
  QuantisedNetwork q;
  std::string error;
  ASSERT_TRUE(quantise(state.net, q, error)) << error;

  std::ifstream epd(std::string(QUARNEL_DATA_DIR) + "/wac.epd");
  double sum = 0, largest = 0;
  int count = 0;
  for (std::string line; std::getline(epd, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string placement, side, castling, ep;
    words >> placement >> side >> castling >> ep;
    const TrainingPosition t =
        make_training_position(training_test::position_of(placement + " " + side + " " + castling + " " + ep), 0, 1);
    const double d = std::fabs(evaluate(state.net, t) - integer_evaluate(q, t));
    sum += d, largest = std::max(largest, d), ++count;
  }
  ASSERT_GT(count, 250);
  // Under a centipawn and a fortieth, the integer divisions' share, when the network is
  // trained with its weights rounded as quantisation rounds them; 4.8 on average and 16.7
  // at most when it was trained unrounded.
  EXPECT_LT(sum / count, 3.0);
  EXPECT_LT(largest, 15.0);
}

}  // namespace
