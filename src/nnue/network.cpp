// nnue/network.cpp: the weight bounds of the integer arithmetic.
#include "nnue/network.h"

#include <algorithm>
#include <cstdlib>

namespace nnue {

bool weights_within_bounds(const Network& net, std::string& why) {
  // The first weight out of bounds ends the check, output weights before hidden neurons, so why
  // names just one.
  for (int j = 0; j < 2 * HIDDEN; ++j)
    if (std::abs(int(net.out_weight[j])) > MAX_OUT_WEIGHT) {
      why = "output weight " + std::to_string(j) + " is " + std::to_string(net.out_weight[j]) +
            ", beyond +-" + std::to_string(MAX_OUT_WEIGHT);
      return false;
    }
  for (int j = 0; j < HIDDEN; ++j) {
    int largest = 0;
    for (int f = 0; f < INPUTS; ++f) largest = std::max(largest, std::abs(int(net.ft_weight[f][j])));
    // Every sum of at most MAX_ACTIVE_FEATURES rows plus the bias lies within plus or minus reach,
    // whatever the signs. Working in int keeps the magnitude of -32768 as 32768, which is already
    // one beyond the limit.
    const int reach = std::abs(int(net.ft_bias[j])) + MAX_ACTIVE_FEATURES * largest;
    if (reach > MAX_ACCUMULATOR) {
      why = "hidden neuron " + std::to_string(j) + " can reach " + std::to_string(reach) +
            " (bias " + std::to_string(net.ft_bias[j]) + ", largest weight " + std::to_string(largest) +
            "), beyond " + std::to_string(MAX_ACCUMULATOR);
      return false;
    }
  }
  return true;
}

}  // namespace nnue
