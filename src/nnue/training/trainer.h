// Fitting the float network to training positions: mean squared error between
// sigmoid(evaluation / scale) and the target, mini-batches whose gradients are computed by
// a team of threads over slices of the batch and summed, and an Adam step (with decoupled
// weight decay when asked) after each batch, the weights clipped into their integer bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "nnue/training/float_network.h"
#include "nnue/training/thread_team.h"
#include "nnue/training/training_position.h"

namespace training {

struct TrainingSettings {
  int epochs = 40;
  int batch_size = 16384;
  double learning_rate = 0.001;
  int lr_drop_epoch = -1;  // the first epoch at the dropped rate; -1: after two thirds of the epochs
  double lr_drop = 0.1;
  float result_weight = 0.2f;
  float scale = 100.0f;  // fitted to the classical evaluation's self-play games (quarnel-train --fit-scale)
  double weight_decay = 0.0;
  double beta1 = 0.9, beta2 = 0.999, epsilon = 1e-8;
  int threads = 1;
};

// The weights and the optimiser's moments: what a checkpoint keeps.
struct OptimiserState {
  explicit OptimiserState(int hidden = nnue::HIDDEN);
  FloatNetwork net;
  FloatArray first_moment, second_moment;
  uint64_t steps = 0;
};

class Trainer {
 public:
  Trainer(const TrainingSettings& settings, OptimiserState& state);
  ~Trainer();

  // Called after every batch: positions done so far in the epoch, their count, the mean
  // loss so far.
  using Progress = std::function<void(size_t done, size_t total, double loss)>;

  // One pass over the positions in mini-batches taken in an order drawn from rng; returns
  // the mean loss of the batches before their steps.  Epochs count from 0.
  double train_epoch(const TrainingPosition* data, size_t count, int epoch, std::mt19937_64& rng,
                     const Progress& progress = {});

  // The mean loss over the positions, without a step.
  double loss(const TrainingPosition* data, size_t count);

  double learning_rate(int epoch) const;

  // Gradient of the mean loss over the positions, into grad (net.size() entries); no step.
  // For the gradient check.
  double gradient(const TrainingPosition* data, size_t count, float* grad);

 private:
  struct Worker;
  // Member t's share of a batch's gradient, into its worker's gradient and loss.
  void gradient_slice(int t, const TrainingPosition* data, size_t count);
  double summed_loss() const;
  // Member t's share of the parameters: every worker's gradient summed and cleared, and the
  // Adam step with the given step number (from 1).
  void step_slice(int t, uint64_t step_number, double rate);

  TrainingSettings settings_;
  OptimiserState& state_;
  ThreadTeam team_;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace training
