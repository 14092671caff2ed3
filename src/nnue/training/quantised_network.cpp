/*
 * Converts network weights between floats and scaled integers, and evaluates a position from the
 * integers with plain loops. quantise fills q one array at a time and stops at the first value
 * that does not fit, so q may be half written and is complete only when it returns true.
 * dequantise divides by the same factors that quantise multiplies by.
 */
#include "nnue/training/quantised_network.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "nnue/network_file.h"
#include "nnue/training/file_bytes.h"

namespace training {

namespace {

// Rounded as FloatNetwork::refresh rounds, in float.
bool to_integer(float x, float factor, double limit, int32_t& out) {
  const double v = std::nearbyint(x * factor);
  if (!(std::fabs(v) <= limit)) return false;  // NaN fails here too
  // The range check has to come first: converting a double outside int32_t's range is undefined.
  out = int32_t(v);
  return true;
}

bool quantise_array(const float* from, size_t n, float factor, int16_t* to, const char* what, std::string& error) {
  for (size_t i = 0; i < n; ++i) {
    int32_t v;
    // The bound is symmetric, so -32768 is refused as well although int16_t could hold it.
    if (!to_integer(from[i], factor, 32767, v)) {
      error = std::string(what) + " " + std::to_string(i) + " (" + std::to_string(from[i]) +
              ") does not fit a 16-bit integer";
      return false;
    }
    to[i] = int16_t(v);
  }
  return true;
}

}  // namespace

bool quantise(const FloatNetwork& net, nnue::Network& q, std::string& error) {
  if (net.hidden != nnue::HIDDEN) {
    error = "the network has " + std::to_string(net.hidden) + " hidden neurons per view, the engine's " +
            std::to_string(nnue::HIDDEN);
    return false;
  }
  constexpr int H = nnue::HIDDEN;
  // Both sides store the first layer feature by feature, the weight of feature f to neuron j at f
  // * H + j, so one flat pass copies the whole table.
  if (!quantise_array(net.ft_weight(), size_t(nnue::INPUTS) * H, nnue::QA, &q.ft_weight[0][0], "first-layer weight",
                      error) ||
      !quantise_array(net.ft_bias(), H, nnue::QA, q.ft_bias, "first-layer bias", error) ||
      !quantise_array(net.out_weight(), 2 * H, nnue::QB, q.out_weight, "output weight", error))
    return false;
  if (!to_integer(net.out_bias(), float(nnue::QA * nnue::QB), 2147483647.0, q.out_bias)) {
    error = "output bias " + std::to_string(net.out_bias()) + " does not fit a 32-bit integer";
    return false;
  }
  return nnue::weights_within_bounds(q, error);
}

FloatNetwork dequantise(const nnue::Network& q) {
  constexpr int H = nnue::HIDDEN;
  FloatNetwork net(H);
  for (int f = 0; f < nnue::INPUTS; ++f)
    for (int j = 0; j < H; ++j) net.ft_weight()[size_t(f) * H + j] = float(q.ft_weight[f][j]) / nnue::QA;
  for (int j = 0; j < H; ++j) net.ft_bias()[j] = float(q.ft_bias[j]) / nnue::QA;
  for (int j = 0; j < 2 * H; ++j) net.out_weight()[j] = float(q.out_weight[j]) / nnue::QB;
  // Divided in double, because a float holds 24 significant bits and could round a large 32-bit
  // bias before the division.
  net.out_bias() = float(double(q.out_bias) / (double(nnue::QA) * nnue::QB));
  net.refresh();
  return net;
}

int integer_evaluate(const nnue::Network& q, const TrainingPosition& t) {
  uint16_t features[2][nnue::MAX_ACTIVE_FEATURES];
  const int n = active_features(t, features[0], features[1]);
  int64_t sum = 0;
  for (int v = 0; v < 2; ++v) {
    for (int j = 0; j < nnue::HIDDEN; ++j) {
      int32_t acc = q.ft_bias[j];
      for (int i = 0; i < n; ++i) acc += q.ft_weight[features[v][i]][j];
      // The sum is narrowed to 16 bits before the clamp: 40000 would wrap to -25536 and clamp to
      // 0, not to QA.
      const int64_t a = std::clamp(int16_t(acc), int16_t(0), int16_t(nnue::QA));
      sum += a * a * q.out_weight[v * nnue::HIDDEN + j];
    }
  }
  // a * a * weight carries the factor QA * QA * QB; dividing by QA once brings the sum to QA * QB,
  // the factor of the output bias.
  const int64_t raw = sum / nnue::QA + q.out_bias;
  return int(raw * nnue::OUTPUT_SCALE / (int64_t(nnue::QA) * nnue::QB));
}

bool write_network_file(const std::string& path, const nnue::Network& q, std::string& error) {
  std::vector<uint8_t> bytes;
  // Encoding comes first, so weights that the encoder refuses never reach the file system.
  return nnue::encode_network(q, bytes, error) && write_file_whole(path, bytes, error);
}

}  // namespace training
