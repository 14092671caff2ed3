/*
 * Trains the network with a team of threads that goes through two phases per batch. First each
 * member runs its slice of the positions forward and backward and adds to its own Worker's
 * gradient; then each takes a slice of the parameters, sums all workers' gradients there and steps
 * the weights. The meetings between the phases keep weights from being changed while another
 * member reads them. A batch adds onto the workers' gradients, so whoever reads them also clears
 * them.
 */
#include "nnue/training/trainer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace training {

// The moments take their size from net, which is declared, and so constructed, before them.
OptimiserState::OptimiserState(int hidden)
    : net(hidden), first_moment(net.size()), second_moment(net.size()) {}

// One member's own buffers, so that the gradient phase needs no locks.
struct Trainer::Worker {
  explicit Worker(const FloatNetwork& net) : grad(net.size()), act(net.hidden) {}
  FloatArray grad;
  PositionActivations act;
  double loss = 0;
};

Trainer::Trainer(const TrainingSettings& settings, OptimiserState& state)
    : settings_(settings), state_(state), team_(settings.threads) {
  for (int i = 0; i < team_.size(); ++i) workers_.push_back(std::make_unique<Worker>(state_.net));
}

// Defined here because destroying the unique_ptrs needs the complete Worker, which the header only
// declares.
Trainer::~Trainer() = default;

double Trainer::learning_rate(int epoch) const {
  // The default rounds two thirds up: 40 epochs give 82 / 3 = 27, so epochs 0 to 26 run at the
  // full rate and 27 to 39 at the dropped one.
  const int drop_at = settings_.lr_drop_epoch >= 0 ? settings_.lr_drop_epoch : (2 * settings_.epochs + 2) / 3;
  return epoch >= drop_at ? settings_.learning_rate * settings_.lr_drop : settings_.learning_rate;
}

void Trainer::gradient_slice(int t, const TrainingPosition* data, size_t count) {
  // Divides by the whole batch, not the slice, so that the workers' gradients add up to the
  // gradient of the mean loss.
  const float batch_share = 1.0f / float(count);
  const FloatNetwork& net = state_.net;
  const int n_threads = team_.size();
  Worker& w = *workers_[t];
  w.loss = 0;
  uint16_t us[nnue::MAX_ACTIVE_FEATURES], them[nnue::MAX_ACTIVE_FEATURES];
  // Neighbouring slices share their bounds, so each position is taken once: 10 positions over 4
  // threads split at 2, 5 and 7.
  for (size_t i = count * t / n_threads, end = count * (t + 1) / n_threads; i < end; ++i) {
    const int n = active_features(data[i], us, them);
    const float out = forward(net, us, them, n, w.act);
    const LossTerm term =
        position_loss(out, training_target(data[i], settings_.result_weight, settings_.scale), settings_.scale);
    w.loss += term.loss;
    backward(net, us, them, n, w.act, term.d_out * batch_share, w.grad.data());
  }
}

double Trainer::summed_loss() const {
  double loss = 0;
  for (const auto& w : workers_) loss += w->loss;
  return loss;
}

void Trainer::step_slice(int t, uint64_t step_number, double rate) {
  const double b1 = settings_.beta1, b2 = settings_.beta2;
  // Bias corrections folded into the step size and the epsilon.
  const double correction2 = std::sqrt(1 - std::pow(b2, double(step_number)));
  // Step numbers start at 1, since 0 would make this divisor zero. With the default settings the
  // first step is 0.001 * 0.0316 / 0.1, about 0.000316; as m is then 0.1 * g and sqrt(v) 0.0316 *
  // |g|, a weight moves by about the learning rate, whatever the gradient's size.
  const float step = float(rate * correction2 / (1 - std::pow(b1, double(step_number))));
  const float eps = float(settings_.epsilon * correction2);
  const float decay = float(rate * settings_.weight_decay);
  const float fb1 = float(b1), fb2 = float(b2);
  FloatNetwork& net = state_.net;
  const size_t size = net.size();
  const int n_threads = team_.size();
  // Each member sums every worker's gradient over its share of the parameters, clears them
  // and steps them: the parameters are cut into blocks of whole cache lines.
  constexpr size_t BLOCK = 1024;
  const size_t blocks = (size + BLOCK - 1) / BLOCK;
  // The parameters lie in one array in this order, and each region has its own clipping limit; a
  // block may span several regions.
  const size_t region_end[4] = {net.ft_bias_offset(), net.out_weight_offset(), net.out_bias_offset(), size};
  const float region_limit[4] = {FT_WEIGHT_LIMIT, FT_BIAS_LIMIT, OUT_WEIGHT_LIMIT, OUT_BIAS_LIMIT};
  alignas(64) float g[BLOCK];
  float* __restrict w = net.params.data();
  float* __restrict m = state_.first_moment.data();
  float* __restrict v = state_.second_moment.data();
  for (size_t b = blocks * t / n_threads; b < blocks * (t + 1) / n_threads; ++b) {
    const size_t begin = b * BLOCK, end = std::min(size, begin + BLOCK), n = end - begin;
    std::fill(g, g + n, 0.0f);
    for (auto& worker : workers_) {
      float* __restrict src = worker->grad.data() + begin;
      for (size_t i = 0; i < n; ++i) {
        g[i] += src[i];
        // Leaves the worker's gradient at zero for the next batch.
        src[i] = 0.0f;
      }
    }
    for (size_t lo = begin, r = 0; lo < end; ++r) {
      const size_t hi = std::min(end, region_end[r]);
      const float limit = region_limit[r];
      for (size_t i = lo; i < hi; ++i) {
        const float gi = g[i - begin];
        m[i] = fb1 * m[i] + (1 - fb1) * gi;
        v[i] = fb2 * v[i] + (1 - fb2) * gi * gi;
        // The decay acts on the weight directly and does not enter the moments.
        const float updated = w[i] - step * m[i] / (std::sqrt(v[i]) + eps) - decay * w[i];
        w[i] = std::clamp(updated, -limit, limit);
      }
      // A region that ended before this block gives hi below lo: the inner loop does nothing and
      // lo must not move back.
      lo = std::max(lo, hi);
    }
    net.refresh(begin, end);
  }
}

double Trainer::train_epoch(const TrainingPosition* data, size_t count, int epoch, std::mt19937_64& rng,
                            const Progress& progress) {
  const size_t batch = size_t(std::max(settings_.batch_size, 1));
  // Rounded up: 100,000 positions in batches of 16,384 make 7, the last with 1,696.
  const size_t batches = (count + batch - 1) / batch;
  std::vector<size_t> order(batches);
  std::iota(order.begin(), order.end(), size_t(0));
  // Only the order of the batches is drawn; each batch holds the same neighbouring positions in
  // every epoch.
  std::shuffle(order.begin(), order.end(), rng);
  const double rate = learning_rate(epoch);
  const uint64_t first_step = state_.steps + 1;
  double loss_sum = 0;
  size_t done = 0;
  // One run of the team for the whole epoch: each batch is its gradients, a meeting, the
  // steps, a meeting (two waits a batch, where a run each would take four).
  team_.run([&](int t) {
    for (size_t b = 0; b < batches; ++b) {
      const size_t begin = order[b] * batch, n = std::min(batch, count - begin);
      gradient_slice(t, data + begin, n);
      team_.meet();
      // Must stand between the two meetings: the losses are final after the first, and the next
      // gradient_slice resets them after the second.
      if (t == 0) loss_sum += summed_loss();
      step_slice(t, first_step + b, rate);
      team_.meet();
      // loss_sum and done belong to member 0 and need no lock; the others may already be on the
      // next batch while progress runs.
      if (t == 0) {
        done += n;
        if (progress) progress(done, count, loss_sum / double(done));
      }
    }
  });
  state_.steps += batches;
  return done ? loss_sum / double(done) : 0.0;
}

double Trainer::loss(const TrainingPosition* data, size_t count) {
  if (count == 0) return 0.0;
  const FloatNetwork& net = state_.net;
  const int n_threads = team_.size();
  team_.run([&](int t) {
    Worker& w = *workers_[t];
    w.loss = 0;
    uint16_t us[nnue::MAX_ACTIVE_FEATURES], them[nnue::MAX_ACTIVE_FEATURES];
    for (size_t i = count * t / n_threads; i < count * (t + 1) / n_threads; ++i) {
      const int n = active_features(data[i], us, them);
      const float out = forward(net, us, them, n, w.act);
      w.loss += position_loss(out, training_target(data[i], settings_.result_weight, settings_.scale),
                              settings_.scale).loss;
    }
  });
  return summed_loss() / double(count);
}

// Expects count above zero and the workers' gradients at zero, and leaves them at zero again, so
// it can be called between epochs.
double Trainer::gradient(const TrainingPosition* data, size_t count, float* grad) {
  team_.run([&](int t) { gradient_slice(t, data, count); });
  const size_t size = state_.net.size();
  std::fill(grad, grad + size, 0.0f);
  for (auto& w : workers_) {
    for (size_t i = 0; i < size; ++i) grad[i] += w->grad[i];
    w->grad.zero();
  }
  return summed_loss() / double(count);
}

}  // namespace training
