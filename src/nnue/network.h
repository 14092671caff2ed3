// nnue/network.h: the weights of one network in memory, laid out as the network file's
// payload (architecture.h), and the bounds every weight must keep.
#pragma once

#include <cstdint>
#include <string>

#include "nnue/architecture.h"

namespace nnue {

// 64-byte aligned rows, so that the vector kernels load whole cache lines.
struct alignas(64) Network {
  int16_t ft_weight[INPUTS][HIDDEN];
  int16_t ft_bias[HIDDEN];
  int16_t out_weight[2 * HIDDEN];  // the side to move's half first
  int32_t out_bias;
};

// The largest output weight: a clipped activation (at most QA) times it fits an int16.
constexpr int MAX_OUT_WEIGHT = 127;
// The largest accumulator value a legal position can reach from one neuron's bias and its
// weights: MAX_ACTIVE_FEATURES rows at most are summed into an int16.
constexpr int MAX_ACCUMULATOR = 32767;

// True when the arithmetic of architecture.h cannot overflow with these weights: every
// |out_weight| <= MAX_OUT_WEIGHT and, for every hidden neuron j,
// |ft_bias[j]| + MAX_ACTIVE_FEATURES * max over f of |ft_weight[f][j]| <= MAX_ACCUMULATOR.
// Otherwise false, with the first offending weight named in why.
bool weights_within_bounds(const Network& net, std::string& why);

}  // namespace nnue
