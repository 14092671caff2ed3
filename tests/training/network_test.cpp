// The float network against its definition: the features of both views, the gradient of
// the backward pass against finite differences, and the view convention seen through the
// evaluation of mirrored positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nnue/training/float_network.h"
#include "nnue/training/quantised_network.h"
#include "nnue/training/trainer.h"
#include "training_fixture.h"

namespace {

using namespace training;
using training_test::position_of;

struct FeatureCase {
  const char* name;
  const char* fen;
  std::vector<int> us, them;  // sorted
};

// Our pieces first, then theirs, each kind a block of 64 squares as that side sees them.
const FeatureCase feature_cases[] = {
    // Kings a1 / h8, White to move: a1 = 0, h8 = 63; Black sees h8 as h1 (7) and a1 as a8 (56).
    {"KingsWhiteToMove", "7k/8/8/8/8/8/8/K7 w - - 0 1", {5 * 64 + 0, 11 * 64 + 63}, {5 * 64 + 7, 11 * 64 + 56}},
    // The same with Black to move: the side to move's view comes first.
    {"KingsBlackToMove", "7k/8/8/8/8/8/8/K7 b - - 0 1", {5 * 64 + 7, 11 * 64 + 56}, {5 * 64 + 0, 11 * 64 + 63}},
    // A white pawn e2 (12), a black knight c6 (42), a white light bishop f1 (5) and a
    // black dark bishop f8 (61) share kind 2; a black queen d8 (59), a white rook g1 (6).
    {"EveryKind", "3q1b1k/8/2n5/8/8/8/4P3/K4BR1 w - - 0 1",
     {0 * 64 + 12, 2 * 64 + 5, 3 * 64 + 6, 5 * 64 + 0, 7 * 64 + 42, 8 * 64 + 61, 10 * 64 + 59, 11 * 64 + 63},
     {1 * 64 + 18, 2 * 64 + 5, 4 * 64 + 3, 5 * 64 + 7, 6 * 64 + 52, 8 * 64 + 61, 9 * 64 + 62, 11 * 64 + 56}},
};

class Features : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(Features, FollowTheViewConvention) {
  const FeatureCase& c = GetParam();
  const TrainingPosition t = make_training_position(position_of(c.fen), 0, 1);
  uint16_t us[nnue::MAX_ACTIVE_FEATURES], them[nnue::MAX_ACTIVE_FEATURES];
  const int n = active_features(t, us, them);
  std::vector<int> got_us(us, us + n), got_them(them, them + n);
  std::sort(got_us.begin(), got_us.end());
  std::sort(got_them.begin(), got_them.end());
  EXPECT_EQ(got_us, c.us);
  EXPECT_EQ(got_them, c.them);
}

INSTANTIATE_TEST_SUITE_P(Training, Features, ::testing::ValuesIn(feature_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A network whose weights are large enough that some accumulators clip at 0 and at 1.
FloatNetwork tiny_network(int hidden, uint64_t seed) {
  FloatNetwork net(hidden);
  net.randomise(seed);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<float> w(-0.3f, 0.3f), out(-1.5f, 1.5f);
  for (size_t i = 0; i < net.ft_bias_offset(); ++i) net.params[i] = w(rng);
  for (int j = 0; j < hidden; ++j) net.ft_bias()[j] = w(rng) + 0.3f;
  for (int j = 0; j < 2 * hidden; ++j) net.out_weight()[j] = out(rng);
  net.out_bias() = 0.1f;
  net.refresh();
  return net;
}

TEST(Gradient, MatchesFiniteDifferences) {
  const std::vector<TrainingPosition> data = training_test::random_game_positions(64, 7);
  TrainingSettings settings;
  settings.threads = 3;  // the workers' gradients are summed
  settings.scale = 200;
  settings.result_weight = 0.3f;
  OptimiserState state(8);
  state.net = tiny_network(8, 11);
  state.net.rounded = false;  // else the loss is a staircase in every weight
  state.net.refresh();
  Trainer trainer(settings, state);
  std::vector<float> grad(state.net.size());
  trainer.gradient(data.data(), data.size(), grad.data());

  // Every parameter but the first-layer rows, and the rows of the features of one position.
  std::vector<size_t> checked;
  for (size_t i = state.net.ft_bias_offset(); i < state.net.size(); ++i) checked.push_back(i);
  uint16_t us[nnue::MAX_ACTIVE_FEATURES], them[nnue::MAX_ACTIVE_FEATURES];
  const int n = active_features(data[40], us, them);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < 8; ++j) checked.push_back(size_t(us[k]) * 8 + j), checked.push_back(size_t(them[k]) * 8 + j);

  double largest = 0;
  for (size_t i : checked) largest = std::max(largest, double(std::fabs(grad[i])));
  ASSERT_GT(largest, 1e-4);
  int mismatches = 0;
  for (size_t i : checked) {
    const float saved = state.net.params[i], h = 1e-3f;
    state.net.params[i] = saved + h;
    state.net.refresh(i, i + 1);
    const double up = trainer.loss(data.data(), data.size());
    state.net.params[i] = saved - h;
    state.net.refresh(i, i + 1);
    const double down = trainer.loss(data.data(), data.size());
    state.net.params[i] = saved;
    state.net.refresh(i, i + 1);
    const double numeric = (up - down) / (2.0 * h);
    // A step that crosses a clip edge of one accumulator may miss by a little; a wrong
    // gradient misses nearly everywhere.
    if (std::fabs(numeric - grad[i]) > 0.02 * largest + 0.05 * std::fabs(numeric)) {
      ++mismatches;
      ADD_FAILURE() << "parameter " << i << ": backward " << grad[i] << ", finite differences " << numeric;
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << checked.size();
}

// The FEN record of the position flipped vertically with the colours and the side to move
// swapped.
std::string mirrored(const std::string& fen) {
  std::istringstream in(fen);
  std::string placement, side, castling, ep, rest;
  in >> placement >> side >> castling >> ep;
  std::getline(in, rest);
  std::vector<std::string> ranks;
  std::istringstream rank_text(placement);
  for (std::string r; std::getline(rank_text, r, '/');) ranks.insert(ranks.begin(), r);
  std::string out;
  for (const std::string& r : ranks) out += (out.empty() ? "" : "/") + r;
  auto swap_case = [](std::string t) {
    for (char& c : t) c = std::isupper(c) ? char(std::tolower(c)) : char(std::toupper(c));
    return t;
  };
  if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
  return swap_case(out) + (side == "w" ? " b " : " w ") + (castling == "-" ? castling : swap_case(castling)) + " " +
         ep + rest;
}

// Flipping the board and swapping the colours changes nothing for the side to move: the
// two views swap roles.
TEST(Evaluation, SameForMirroredPositions) {
  const FloatNetwork net = tiny_network(nnue::HIDDEN, 5);
  const auto q = std::make_unique<nnue::Network>();
  std::string error;
  ASSERT_TRUE(quantise(net, *q, error)) << error;
  for (const char* fen : {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
                          "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 0 1",
                          "rnbqkbnr/ppp1pppp/8/8/3pP3/2P5/PP1P1PPP/RNBQKBNR b KQkq e3 0 3"}) {
    const TrainingPosition a = make_training_position(position_of(fen), 0, 1);
    const TrainingPosition b = make_training_position(position_of(mirrored(fen)), 0, 1);
    EXPECT_NEAR(evaluate(net, a), evaluate(net, b), 0.01) << fen;  // the same terms in another order
    EXPECT_EQ(integer_evaluate(*q, a), integer_evaluate(*q, b)) << fen;
  }
}

}  // namespace
