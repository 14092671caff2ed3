// The vector kernels against the portable ones, both compiled into this test: the same
// accumulator values for the same rows (also where a middle step wraps), the same output
// sum over the whole range of accumulator values, and the same score of whole positions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "../board/test_fen.h"
#include "nnue/accumulator.h"
#include "nnue/kernels.h"
#include "random_network.h"

namespace nnue_test {
namespace {

using namespace board;

struct alignas(64) Values {
  int16_t v[nnue::HIDDEN];
};

void fill(Values& values, std::mt19937& rng, int low, int high) {
  std::uniform_int_distribution<int> d(low, high);
  for (int16_t& x : values.v) x = int16_t(d(rng));
}

#ifdef __AVX2__
TEST(Kernels, Avx2UpdateEqualsPortable) {
  std::mt19937 rng(31);
  Values in, rows[4], portable_out, avx2_out;
  for (int round = 0; round < 200; ++round) {
    fill(in, rng, -32768, 32767);
    for (Values& r : rows) fill(r, rng, -32768, 32767);
    const int16_t* list[4] = {rows[0].v, rows[1].v, rows[2].v, rows[3].v};
    const int adds = int(rng() % 3), subs = int(rng() % 3);
    nnue::portable::update(portable_out.v, in.v, list, adds, list + 2, subs);
    nnue::avx2::update(avx2_out.v, in.v, list, adds, list + 2, subs);
    ASSERT_EQ(std::memcmp(portable_out.v, avx2_out.v, sizeof portable_out.v), 0) << "round " << round;
  }
}

TEST(Kernels, Avx2OutputSumEqualsPortable) {
  std::mt19937 rng(32);
  Values us, them, weights[2];
  for (int round = 0; round < 500; ++round) {
    // Values below 0, inside [0, QA] and above it, and every weight at its bounds too.
    const int spread = round % 2 ? 400 : 32767;
    fill(us, rng, -spread, spread);
    fill(them, rng, -spread, spread);
    fill(weights[0], rng, -127, 127);
    fill(weights[1], rng, -127, 127);
    if (round == 0)
      for (int j = 0; j < nnue::HIDDEN; ++j) us.v[j] = them.v[j] = nnue::QA, weights[0].v[j] = weights[1].v[j] = 127;
    alignas(64) int16_t w[2 * nnue::HIDDEN];
    std::memcpy(w, weights[0].v, sizeof weights[0].v);
    std::memcpy(w + nnue::HIDDEN, weights[1].v, sizeof weights[1].v);
    ASSERT_EQ(nnue::avx2::screlu_sum(us.v, them.v, w), nnue::portable::screlu_sum(us.v, them.v, w))
        << "round " << round;
  }
}
#endif

// The build's score of a position (its kernels) against one made with the portable kernels
// alone, on positions of random games.
TEST(Kernels, BuildsScoreEqualsPortableScore) {
  const auto net = random_network(33, 150, 127);
  test_fen::TestPosition pos;
  int positions = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    test_fen::set_fen(*pos, seed % 2 ? test_fen::START_FEN : test_fen::KIWIPETE_FEN);
    for (int ply = 0; ply < 120; ++ply, ++positions) {
      alignas(64) int16_t values[2][nnue::HIDDEN];
      const int16_t* rows[2][nnue::MAX_ACTIVE_FEATURES];
      int count = 0;
      for (Bitboard b = pos->occupied; b; ++count) {
        const Square s = pop_lowest(b);
        for (const Color view : {WHITE, BLACK}) rows[view][count] = net->ft_weight[nnue::feature_of(view, pos->board[s], s)];
      }
      for (const Color view : {WHITE, BLACK})
        nnue::portable::update(values[view], net->ft_bias, rows[view], count, nullptr, 0);
      const Color us = side_to_move(*pos);
      const int64_t raw = nnue::portable::screlu_sum(values[us], values[~us], net->out_weight) / nnue::QA + net->out_bias;
      const int64_t expected = std::clamp<int64_t>(raw * nnue::OUTPUT_SCALE / (nnue::QA * nnue::QB),
                                                   -nnue::NETWORK_SCORE_LIMIT, nnue::NETWORK_SCORE_LIMIT);
      ASSERT_EQ(nnue::score_from_scratch(*net, *pos), expected) << "seed " << seed << " ply " << ply;
      const std::vector<Move> legal = test_fen::legal_moves(*pos);
      if (legal.empty()) break;
      make_move_uncounted(*pos, legal[rng() % legal.size()]);
    }
  }
  EXPECT_GT(positions, 3000);
  if (std::strcmp(nnue::KERNELS_NAME, "portable") == 0)
    GTEST_LOG_(INFO) << "this build has no vector kernels: the portable ones were compared with themselves";
}

}  // namespace
}  // namespace nnue_test
