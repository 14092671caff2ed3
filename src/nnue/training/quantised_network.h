// The network in the engine's integer form: quantisation of the trainer's float network into
// the engine's weights (nnue/network.h), the integer evaluation exactly as
// nnue/architecture.h defines it (the trainer's own reference, against which the engine is
// checked), and the network file through the engine's encoder.
#pragma once

#include <string>

#include "nnue/network.h"
#include "nnue/training/float_network.h"
#include "nnue/training/training_position.h"

namespace training {

// First-layer weights and biases times QA, output weights times QB, the output bias times
// QA * QB, each rounded to the nearest integer as FloatNetwork::refresh rounds.  Refused, with
// the reason, for a network of another width than the engine's, a value that is not a number
// or does not fit its integer type, or integers the engine's arithmetic could overflow with
// (nnue::weights_within_bounds).
bool quantise(const FloatNetwork& net, nnue::Network& q, std::string& error);

// The float network of the integers divided back: what the integer evaluation computes,
// up to its roundings toward zero.
FloatNetwork dequantise(const nnue::Network& q);

// The engine's evaluation in centipawns, side to move's view, computed here once more from
// architecture.h.
int integer_evaluate(const nnue::Network& q, const TrainingPosition& t);

// Writes the engine's network file, beside the path and renamed over it.  Refused when the
// weights overflow (the engine's encoder checks them again).
bool write_network_file(const std::string& path, const nnue::Network& q, std::string& error);

}  // namespace training
