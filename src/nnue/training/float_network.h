// The network the trainer fits, in floating point, computing what the engine's integer
// network computes (nnue/architecture.h) before quantisation: accumulator = bias + the rows
// of the active features, a = clamp(accumulator, 0, 1), out = sum of a^2 * w over the side
// to move's half and then the other side's, plus the output bias; the evaluation is
// out * OUTPUT_SCALE centipawns.  All parameters live in one array (first-layer weights,
// first-layer biases, output weights, output bias), so that the optimiser, the gradient sums
// and the checkpoints treat them as one vector.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "nnue/architecture.h"
#include "nnue/training/training_position.h"

namespace training {

// Float bounds that keep the quantised network within its integer types: a first-layer
// weight quantises to at most 960 and a bias to at most 2047, so that no accumulator of 32
// features can pass 2047 + 32 * 960 = 32767; an output weight quantises to at most 127, so
// that a * w fits int16.
constexpr float FT_WEIGHT_LIMIT = 960.0f / nnue::QA;
constexpr float FT_BIAS_LIMIT = 2047.0f / nnue::QA;
constexpr float OUT_WEIGHT_LIMIT = 127.0f / nnue::QB;
constexpr float OUT_BIAS_LIMIT = 64.0f;  // 25,600 centipawns

// The widest first layer the backward pass has room for.
constexpr int MAX_HIDDEN = 1024;

// 64-byte aligned floats, zeroed.
class FloatArray {
 public:
  FloatArray() = default;
  explicit FloatArray(size_t n);
  float* data() { return data_.get(); }
  const float* data() const { return data_.get(); }
  size_t size() const { return size_; }
  float& operator[](size_t i) { return data_[i]; }
  float operator[](size_t i) const { return data_[i]; }
  void zero();

 private:
  struct Free {
    void operator()(float* p) const;
  };
  std::unique_ptr<float[], Free> data_;
  size_t size_ = 0;
};

struct FloatNetwork {
  explicit FloatNetwork(int hidden_size = nnue::HIDDEN);  // at most MAX_HIDDEN
  FloatNetwork(const FloatNetwork& o);
  FloatNetwork& operator=(const FloatNetwork& o);

  int hidden;
  // The weights the optimiser steps: the first layer's weights and biases, the output
  // weights, the output bias.
  FloatArray params;
  // What the network computes with: each parameter as quantisation will make it, rounded to
  // a multiple of its quantum (1/QA, 1/QB, 1/(QA*QB)), the gradient passing through the
  // rounding as if it were not there.  The float and the integer network then differ only by
  // the integer divisions: with the weights trained unrounded, the output weights' rounding
  // alone (QB = 64, up to 1/128 a weight, over a few hundred active neurons) came to about 5
  // centipawns on average after a short run.  Kept up to date by refresh after every change.
  FloatArray used;
  // Off only where the loss must be smooth in every weight (the gradient check).
  bool rounded = true;

  // The quantum of the parameter at index i.
  float quantum_of(size_t i) const;
  // used from params over [begin, end).
  void refresh(size_t begin, size_t end);
  void refresh() { refresh(0, size()); }

  // Offsets into params.
  size_t ft_bias_offset() const { return size_t(nnue::INPUTS) * hidden; }
  size_t out_weight_offset() const { return ft_bias_offset() + hidden; }
  size_t out_bias_offset() const { return out_weight_offset() + 2 * size_t(hidden); }
  size_t size() const { return out_bias_offset() + 1; }

  float* ft_weight() { return params.data(); }  // [INPUTS][hidden]
  const float* ft_weight() const { return params.data(); }
  float* ft_bias() { return params.data() + ft_bias_offset(); }
  const float* ft_bias() const { return params.data() + ft_bias_offset(); }
  float* out_weight() { return params.data() + out_weight_offset(); }  // the side to move's half first
  const float* out_weight() const { return params.data() + out_weight_offset(); }
  float& out_bias() { return params[out_bias_offset()]; }
  float out_bias() const { return params[out_bias_offset()]; }

  // The bound of the parameter at index i (one of the limits above).
  float limit_of(size_t i) const;

  // Small random weights from the seed, zero biases.  Both refresh.
  void randomise(uint64_t seed);
  // Every parameter into its bound.
  void clip();
};

// What one position's pass leaves behind for its backward pass: the accumulators of both
// views, the side to move's first.
struct PositionActivations {
  explicit PositionActivations(int hidden) : accumulator(2 * size_t(hidden)) {}
  FloatArray accumulator;
};

// The network's output (before OUTPUT_SCALE) for the active features of both views.
float forward(const FloatNetwork& net, const uint16_t* us, const uint16_t* them, int count,
              PositionActivations& act);

// The evaluation in centipawns, side to move's view.
double evaluate(const FloatNetwork& net, const TrainingPosition& t);

// The loss of one position, (sigmoid(out * OUTPUT_SCALE / scale) - target)^2.
struct LossTerm {
  double loss;
  float d_out;  // d loss / d out
};
LossTerm position_loss(float out, float target, float scale);

// Adds d_out * (d out / d parameter) into grad (an array of net.size()), for the position
// whose forward pass left act.  Only the rows of the active features are touched.
void backward(const FloatNetwork& net, const uint16_t* us, const uint16_t* them, int count,
              const PositionActivations& act, float d_out, float* grad);

// The training target: (1 - result_weight) * sigmoid(score / scale) + result_weight * result,
// the result 0, 0.5 or 1 for the side to move.
float training_target(const TrainingPosition& t, float result_weight, float scale);

inline double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

}  // namespace training
