// Small seeded networks for the tests: random weights within the bounds the arithmetic
// needs, or at their very edge, never a trained network.
#pragma once

#include <algorithm>
#include <memory>
#include <random>

#include "nnue/network.h"

namespace nnue_test {

// Every first-layer weight in [-weight_limit, weight_limit], each bias within what keeps
// its neuron's reach inside the int16 bound (at most 4 * weight_limit), output weights in
// [-out_limit, out_limit].  The defaults give scores of a few hundred centipawns, as a
// trained network's are, so that searches with it behave; wider ones test the arithmetic.
inline std::unique_ptr<nnue::Network> random_network(unsigned seed, int weight_limit = 40, int out_limit = 4) {
  auto net = std::make_unique<nnue::Network>();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> weight(-weight_limit, weight_limit);
  const int bias_limit =
      std::min(4 * weight_limit, nnue::MAX_ACCUMULATOR - nnue::MAX_ACTIVE_FEATURES * weight_limit);
  std::uniform_int_distribution<int> bias(-bias_limit, bias_limit);
  std::uniform_int_distribution<int> out(-out_limit, out_limit);
  for (auto& row : net->ft_weight)
    for (int16_t& w : row) w = int16_t(weight(rng));
  for (int16_t& b : net->ft_bias) b = int16_t(bias(rng));
  for (int16_t& w : net->out_weight) w = int16_t(out(rng));
  net->out_bias = std::uniform_int_distribution<int>(-100 * out_limit, 100 * out_limit)(rng);
  return net;
}

// A network that plays like an evaluation: some neurons count each side's pieces of each
// kind (a neuron for "at least m pawns", ...) and weigh them about as pieces are worth, the
// rest add random positional noise of a few centipawns.  The other side's half of the output
// weights is the negative of the side to move's, so that a move never gains by handing over
// the move: with independent halves every quiet move looks like a gain of a hundred
// centipawns for the side that makes it, and the quiescence search's quiet gains, which use
// up no depth, then run on to the search's ply limit.
inline std::unique_ptr<nnue::Network> material_network(unsigned seed) {
  auto net = random_network(seed, 20, 2);
  struct Count { int kind, most, weight; };
  constexpr Count counts[] = {{0, 8, 16}, {1, 2, 51}, {2, 2, 53}, {3, 2, 80}, {4, 1, 127}};
  int j = 0;
  for (const Count& c : counts)
    for (int m = 1; m <= c.most; ++m, ++j) {
      for (int f = 0; f < nnue::INPUTS; ++f) net->ft_weight[f][j] = int16_t(f / 64 == c.kind ? nnue::QA : 0);
      net->ft_bias[j] = int16_t(-nnue::QA * (m - 1));
      net->out_weight[j] = int16_t(c.weight);
    }
  for (int i = 0; i < nnue::HIDDEN; ++i) net->out_weight[nnue::HIDDEN + i] = int16_t(-net->out_weight[i]);
  net->out_bias = 0;
  return net;
}

}  // namespace nnue_test
