// Small seeded networks for the tests: random weights within the bounds the arithmetic
// needs, or at their very edge, never a trained network.
#pragma once

#include <memory>
#include <random>

#include "nnue/network.h"

namespace nnue_test {

// Every first-layer weight in [-weight_limit, weight_limit], biases chosen so that each
// neuron's reach stays within the int16 bound; output weights in [-127, 127].
inline std::unique_ptr<nnue::Network> random_network(unsigned seed, int weight_limit = 600) {
  auto net = std::make_unique<nnue::Network>();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> weight(-weight_limit, weight_limit);
  const int bias_limit = nnue::MAX_ACCUMULATOR - nnue::MAX_ACTIVE_FEATURES * weight_limit;
  std::uniform_int_distribution<int> bias(-bias_limit, bias_limit);
  std::uniform_int_distribution<int> out(-nnue::MAX_OUT_WEIGHT, nnue::MAX_OUT_WEIGHT);
  for (auto& row : net->ft_weight)
    for (int16_t& w : row) w = int16_t(weight(rng));
  for (int16_t& b : net->ft_bias) b = int16_t(bias(rng));
  for (int16_t& w : net->out_weight) w = int16_t(out(rng));
  net->out_bias = std::uniform_int_distribution<int>(-200000, 200000)(rng);
  return net;
}

}  // namespace nnue_test
