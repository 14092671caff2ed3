/*
 * Computes the network's output for a position and adds its gradient into a flat array laid out
 * like the parameters. The trained values are in params, while forward and backward read the copy
 * in used, so a direct change to params needs a refresh before the next pass. For one position,
 * forward fills the activations, position_loss turns the output into d_out, and backward takes
 * both, with the same features and unchanged weights.
 */
#include "nnue/training/float_network.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>

namespace training {

// At least one float is allocated even for n = 0, so data() is not null after this constructor
// while size() still reports 0.
FloatArray::FloatArray(size_t n)
    : data_(new (std::align_val_t(64)) float[std::max<size_t>(n, 1)]), size_(n) {
  zero();
}

// Memory from the aligned new[] must go back through the aligned delete[] with the same alignment,
// which the default deleter does not do.
void FloatArray::Free::operator()(float* p) const { ::operator delete[](p, std::align_val_t(64)); }

void FloatArray::zero() {
  if (size_) std::memset(data_.get(), 0, size_ * sizeof(float));
}

// The width is clamped before size() is used: hidden is declared ahead of params and used, so it
// is initialised first.
FloatNetwork::FloatNetwork(int hidden_size)
    : hidden(std::clamp(hidden_size, 1, MAX_HIDDEN)), params(size()), used(size()) {}

FloatNetwork::FloatNetwork(const FloatNetwork& o)
    : hidden(o.hidden), params(o.size()), used(o.size()), rounded(o.rounded) {
  std::memcpy(params.data(), o.params.data(), size() * sizeof(float));
  std::memcpy(used.data(), o.used.data(), size() * sizeof(float));
}

// The arrays can be moved but not copied, so new ones are allocated; hidden is set first because
// size() in the copies depends on it.
FloatNetwork& FloatNetwork::operator=(const FloatNetwork& o) {
  if (this != &o) {
    hidden = o.hidden;
    rounded = o.rounded;
    params = FloatArray(o.size());
    used = FloatArray(o.size());
    std::memcpy(params.data(), o.params.data(), size() * sizeof(float));
    std::memcpy(used.data(), o.used.data(), size() * sizeof(float));
  }
  return *this;
}

float FloatNetwork::quantum_of(size_t i) const {
  if (i < out_weight_offset()) return 1.0f / nnue::QA;
  if (i < out_bias_offset()) return 1.0f / nnue::QB;
  return 1.0f / (nnue::QA * nnue::QB);
}

// Walks the three ranges that share a quantum: first-layer weights and biases, output weights,
// output bias. A range that ends before begin gives hi < lo, so its loop is empty and lo stays
// put. With QB = 64, an output weight of 0.51 becomes nearbyint(32.64) / 64 = 33 / 64 = 0.515625.
void FloatNetwork::refresh(size_t begin, size_t end) {
  const size_t bounds[3] = {out_weight_offset(), out_bias_offset(), size()};
  const float factors[3] = {float(nnue::QA), float(nnue::QB), float(nnue::QA * nnue::QB)};
  for (size_t lo = begin, r = 0; lo < end && r < 3; ++r) {
    const size_t hi = std::min(end, bounds[r]);
    const float factor = factors[r], quantum = 1.0f / factors[r];
    for (size_t i = lo; i < hi; ++i) used[i] = rounded ? std::nearbyint(params[i] * factor) * quantum : params[i];
    lo = std::max(lo, hi);
  }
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
  // The range narrows with the width, so that the spread of a sum over 2 * hidden terms does not
  // grow with it: hidden = 256 gives weights within 1/16 of zero.
  std::uniform_real_distribution<float> out(-1.0f / std::sqrt(float(hidden)), 1.0f / std::sqrt(float(hidden)));
  params.zero();
  for (size_t i = 0; i < ft_bias_offset(); ++i) params[i] = ft(rng);
  // The first-layer biases start at 0.25; the output bias keeps the zero written above.
  for (int j = 0; j < hidden; ++j) ft_bias()[j] = 0.25f;
  for (int j = 0; j < 2 * hidden; ++j) out_weight()[j] = out(rng);
  refresh();
}

void FloatNetwork::clip() {
  for (size_t i = 0; i < size(); ++i) params[i] = std::clamp(params[i], -limit_of(i), limit_of(i));
  refresh();
}

namespace {

// Vectors of floats for the first layer's sums, as wide as the build's processor has.
#if defined(__AVX512F__)
using FloatVector = __m512;
constexpr int VECTOR_FLOATS = 16;
inline FloatVector load(const float* p) { return _mm512_loadu_ps(p); }
inline void store(float* p, FloatVector v) { _mm512_storeu_ps(p, v); }
inline FloatVector add(FloatVector a, FloatVector b) { return _mm512_add_ps(a, b); }
#elif defined(__AVX2__)
using FloatVector = __m256;
constexpr int VECTOR_FLOATS = 8;
inline FloatVector load(const float* p) { return _mm256_loadu_ps(p); }
inline void store(float* p, FloatVector v) { _mm256_storeu_ps(p, v); }
inline FloatVector add(FloatVector a, FloatVector b) { return _mm256_add_ps(a, b); }
#else
struct FloatVector {
  float x[4];
};
constexpr int VECTOR_FLOATS = 4;
inline FloatVector load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void store(float* p, FloatVector v) { std::memcpy(p, v.x, sizeof v.x); }
inline FloatVector add(FloatVector a, FloatVector b) {
  return {{a.x[0] + b.x[0], a.x[1] + b.x[1], a.x[2] + b.x[2], a.x[3] + b.x[3]}};
}
#endif

// acc = bias + the rows of the features.  A block of 64 accumulators stays in registers
// while every feature's row adds into it, so that each row is only read.
constexpr int ACCUMULATOR_BLOCK = 64;
// 4 vectors with AVX-512, 8 with AVX2 and 16 in the plain build.
constexpr int BLOCK_VECTORS = ACCUMULATOR_BLOCK / VECTOR_FLOATS;

void accumulate(const float* __restrict weights, const float* __restrict bias, const uint16_t* features,
                int count, int hidden, float* __restrict acc) {
  // The blocked path needs a width that is a multiple of 64; other widths take the plain loop
  // below. Both add the bias and then the rows in the order of the features.
  if (hidden % ACCUMULATOR_BLOCK == 0) {
    for (int j0 = 0; j0 < hidden; j0 += ACCUMULATOR_BLOCK) {
      FloatVector block[BLOCK_VECTORS];
      for (int k = 0; k < BLOCK_VECTORS; ++k) block[k] = load(bias + j0 + k * VECTOR_FLOATS);
      for (int i = 0; i < count; ++i) {
        // This block's slice of the feature's row: feature 3 with hidden = 256 and j0 = 64 starts
        // at weight 3 * 256 + 64 = 832.
        const float* row = weights + size_t(features[i]) * hidden + j0;
        for (int k = 0; k < BLOCK_VECTORS; ++k) block[k] = add(block[k], load(row + k * VECTOR_FLOATS));
      }
      for (int k = 0; k < BLOCK_VECTORS; ++k) store(acc + j0 + k * VECTOR_FLOATS, block[k]);
    }
    return;
  }
  std::memcpy(acc, bias, hidden * sizeof(float));
  for (int i = 0; i < count; ++i) {
    const float* __restrict row = weights + size_t(features[i]) * hidden;
    for (int j = 0; j < hidden; ++j) acc[j] += row[j];
  }
}

// Sixteen partial sums, so that the sum runs in vector lanes instead of one long chain of
// dependent additions (floats are not reassociated by the compiler).
float squared_clipped_dot(const float* __restrict acc, const float* __restrict w, int n) {
  constexpr int LANES = 16;
  float lanes[LANES] = {};
  int j = 0;
  for (; j + LANES <= n; j += LANES)
    for (int k = 0; k < LANES; ++k) {
      const float a = std::clamp(acc[j + k], 0.0f, 1.0f);
      lanes[k] += a * a * w[j + k];
    }
  // What does not fill sixteen lanes goes into lane 0.
  for (; j < n; ++j) {
    const float a = std::clamp(acc[j], 0.0f, 1.0f);
    lanes[0] += a * a * w[j];
  }
  float sum = 0;
  for (float l : lanes) sum += l;
  return sum;
}

}  // namespace

float forward(const FloatNetwork& net, const uint16_t* us, const uint16_t* them, int count,
              PositionActivations& act) {
  const int h = net.hidden;
  float* acc = act.accumulator.data();
  const float* w = net.used.data();
  // The side to move's half must come first, because the output weights are stored in that order;
  // both views share the same first-layer weights and biases.
  accumulate(w, w + net.ft_bias_offset(), us, count, h, acc);
  accumulate(w, w + net.ft_bias_offset(), them, count, h, acc + h);
  return squared_clipped_dot(acc, w + net.out_weight_offset(), 2 * h) + w[net.out_bias_offset()];
}

double evaluate(const FloatNetwork& net, const TrainingPosition& t) {
  uint16_t us[nnue::MAX_ACTIVE_FEATURES], them[nnue::MAX_ACTIVE_FEATURES];
  const int n = active_features(t, us, them);
  PositionActivations act(net.hidden);
  return double(forward(net, us, them, n, act)) * nnue::OUTPUT_SCALE;
}

// The gradient is the chain rule through the square and the sigmoid. For out = 0 and target = 1, p
// = 0.5 and e = -0.5, so the loss is 0.25 and d_out is 2 * -0.5 * 0.25 * k = -0.25k: a step
// against the gradient raises the output.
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
  const float* __restrict w = net.used.data() + net.out_weight_offset();
  float* __restrict g_out = grad + net.out_weight_offset();
  float* __restrict g_bias = grad + net.ft_bias_offset();
  // Room for both halves at the widest first layer, to which the constructor clamps hidden.
  alignas(64) float d_acc[2 * MAX_HIDDEN];
  for (int j = 0; j < 2 * h; ++j) {
    const float a = std::clamp(acc[j], 0.0f, 1.0f);
    g_out[j] += d_out * a * a;
    // d(a^2)/d acc = 2a inside (0, 1), 0 outside; a is 0 below the range already.
    d_acc[j] = acc[j] < 1.0f ? 2.0f * a * w[j] * d_out : 0.0f;
  }
  grad[net.out_bias_offset()] += d_out;
  // One bias serves both views, so it collects the gradient of both halves.
  for (int j = 0; j < h; ++j) g_bias[j] += d_acc[j] + d_acc[h + j];
  // A feature active in both views gets two additions to its row, one from each half.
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
  // The result is stored in half points for the side to move, 0, 1 or 2. A win (2) with score 0
  // and result_weight 0.25 gives 0.75 * 0.5 + 0.25 * 1 = 0.625.
  return (1.0f - result_weight) * expected + result_weight * 0.5f * t.result;
}

}  // namespace training
