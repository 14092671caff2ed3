#include "nnue/training/float_network.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <random>

namespace training {

FloatArray::FloatArray(size_t n)
    : data_(new (std::align_val_t(64)) float[std::max<size_t>(n, 1)]), size_(n) {
  zero();
}

void FloatArray::Free::operator()(float* p) const { ::operator delete[](p, std::align_val_t(64)); }

void FloatArray::zero() {
  if (size_) std::memset(data_.get(), 0, size_ * sizeof(float));
}

FloatNetwork::FloatNetwork(int hidden_size) : hidden(std::clamp(hidden_size, 1, MAX_HIDDEN)), params(size()) {}

FloatNetwork::FloatNetwork(const FloatNetwork& o) : hidden(o.hidden), params(o.size()) {
  std::memcpy(params.data(), o.params.data(), size() * sizeof(float));
}

FloatNetwork& FloatNetwork::operator=(const FloatNetwork& o) {
  if (this != &o) {
    hidden = o.hidden;
    params = FloatArray(o.size());
    std::memcpy(params.data(), o.params.data(), size() * sizeof(float));
  }
  return *this;
}

float FloatNetwork::limit_of(size_t i) const {
  if (i < ft_bias_offset()) return FT_WEIGHT_LIMIT;
  if (i < out_weight_offset()) return FT_BIAS_LIMIT;
  if (i < out_bias_offset()) return OUT_WEIGHT_LIMIT;
  return OUT_BIAS_LIMIT;
}

void FloatNetwork::randomise(uint64_t seed) {
  std::mt19937_64 rng(seed);
  // About 30 pieces are active: first-layer weights of this size start the accumulators
  // near the middle of the activation's range, where its gradient is alive.
  std::uniform_real_distribution<float> ft(-0.1f, 0.1f);
  std::uniform_real_distribution<float> out(-1.0f / std::sqrt(float(hidden)), 1.0f / std::sqrt(float(hidden)));
  params.zero();
  for (size_t i = 0; i < ft_bias_offset(); ++i) params[i] = ft(rng);
  for (int j = 0; j < hidden; ++j) ft_bias()[j] = 0.25f;
  for (int j = 0; j < 2 * hidden; ++j) out_weight()[j] = out(rng);
}

void FloatNetwork::clip() {
  for (size_t i = 0; i < size(); ++i) params[i] = std::clamp(params[i], -limit_of(i), limit_of(i));
}

namespace {

// acc = bias + the rows of the features.
void accumulate(const float* __restrict weights, const float* __restrict bias, const uint16_t* features,
                int count, int hidden, float* __restrict acc) {
  std::memcpy(acc, bias, hidden * sizeof(float));
  for (int i = 0; i < count; ++i) {
    const float* __restrict row = weights + size_t(features[i]) * hidden;
    for (int j = 0; j < hidden; ++j) acc[j] += row[j];
  }
}

float squared_clipped_dot(const float* __restrict acc, const float* __restrict w, int hidden) {
  float sum = 0;
  for (int j = 0; j < hidden; ++j) {
    const float a = std::clamp(acc[j], 0.0f, 1.0f);
    sum += a * a * w[j];
  }
  return sum;
}

}  // namespace

float forward(const FloatNetwork& net, const uint16_t* us, const uint16_t* them, int count,
              PositionActivations& act) {
  const int h = net.hidden;
  float* acc = act.accumulator.data();
  accumulate(net.ft_weight(), net.ft_bias(), us, count, h, acc);
  accumulate(net.ft_weight(), net.ft_bias(), them, count, h, acc + h);
  return squared_clipped_dot(acc, net.out_weight(), 2 * h) + net.out_bias();
}

double evaluate(const FloatNetwork& net, const TrainingPosition& t) {
  uint16_t us[nnue::MAX_ACTIVE_FEATURES], them[nnue::MAX_ACTIVE_FEATURES];
  const int n = active_features(t, us, them);
  PositionActivations act(net.hidden);
  return double(forward(net, us, them, n, act)) * nnue::OUTPUT_SCALE;
}

LossTerm position_loss(float out, float target, float scale) {
  const float k = nnue::OUTPUT_SCALE / scale;
  const float p = 1.0f / (1.0f + std::exp(-out * k));
  const float e = p - target;
  return {double(e) * e, 2.0f * e * p * (1.0f - p) * k};
}

void backward(const FloatNetwork& net, const uint16_t* us, const uint16_t* them, int count,
              const PositionActivations& act, float d_out, float* grad) {
  const int h = net.hidden;
  const float* __restrict acc = act.accumulator.data();
  const float* __restrict w = net.out_weight();
  float* __restrict g_out = grad + net.out_weight_offset();
  float* __restrict g_bias = grad + net.ft_bias_offset();
  alignas(64) float d_acc[2 * MAX_HIDDEN];
  for (int j = 0; j < 2 * h; ++j) {
    const float a = std::clamp(acc[j], 0.0f, 1.0f);
    g_out[j] += d_out * a * a;
    // d(a^2)/d acc = 2a inside (0, 1), 0 outside; a is 0 below the range already.
    d_acc[j] = acc[j] < 1.0f ? 2.0f * a * w[j] * d_out : 0.0f;
  }
  grad[net.out_bias_offset()] += d_out;
  for (int j = 0; j < h; ++j) g_bias[j] += d_acc[j] + d_acc[h + j];
  for (int v = 0; v < 2; ++v) {
    const uint16_t* features = v == 0 ? us : them;
    const float* __restrict d = d_acc + v * h;
    for (int i = 0; i < count; ++i) {
      float* __restrict row = grad + size_t(features[i]) * h;
      for (int j = 0; j < h; ++j) row[j] += d[j];
    }
  }
}

float training_target(const TrainingPosition& t, float result_weight, float scale) {
  const float expected = float(sigmoid(double(t.score) / scale));
  return (1.0f - result_weight) * expected + result_weight * 0.5f * t.result;
}

}  // namespace training
