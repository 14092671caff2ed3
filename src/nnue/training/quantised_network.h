// The network in the engine's integer form: quantisation of the trainer's float network,
// the integer evaluation exactly as nnue/architecture.h defines it (the trainer's own
// reference, against which the engine is checked), and the network file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nnue/training/float_network.h"
#include "nnue/training/training_position.h"

namespace training {

struct QuantisedNetwork {
  int hidden = 0;
  std::vector<int16_t> ft_weight;   // [INPUTS][hidden]
  std::vector<int16_t> ft_bias;     // [hidden]
  std::vector<int16_t> out_weight;  // [2 * hidden], the side to move's half first
  int32_t out_bias = 0;
};

// First-layer weights and biases times QA, output weights times QB, the output bias times
// QA * QB, each rounded to the nearest integer.  Refused, with the reason, when a value is
// not a number or the integers would overflow: |bias| + 32 * |weight| above 32767 for the
// largest first-layer bias and weight, or an output weight beyond +-127.
bool quantise(const FloatNetwork& net, QuantisedNetwork& q, std::string& error);

// The float network of the integers divided back: what the integer evaluation computes,
// up to its roundings toward zero.
FloatNetwork dequantise(const QuantisedNetwork& q);

// Whether the integers keep within the bounds above; the reason when not.
bool within_integer_bounds(const QuantisedNetwork& q, std::string& error);

// The engine's evaluation in centipawns, side to move's view.
int integer_evaluate(const QuantisedNetwork& q, const TrainingPosition& t);

// Writes the engine's network file (header and payload as nnue/architecture.h lays them
// out).  Refused when the network is not of the engine's size or its weights overflow.
bool write_network_file(const std::string& path, const QuantisedNetwork& q, std::string& error);

// Reads such a file back, checking the header, the length and the checksum.
bool read_network_file(const std::string& path, QuantisedNetwork& q, std::string& error);

}  // namespace training
