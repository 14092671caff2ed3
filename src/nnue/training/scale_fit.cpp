#include "nnue/training/scale_fit.h"

#include <cmath>
#include <vector>

#include "nnue/training/float_network.h"

namespace training {

namespace {

// How often each score met each result: the loss at any scale is a sum over the scores
// that occur, however many positions there are.
struct ScoreTable {
  static constexpr int OFFSET = 32768;
  std::vector<double> counts = std::vector<double>(65536 * 3, 0.0);
  explicit ScoreTable(const TrainingPosition* data, size_t count) {
    for (size_t i = 0; i < count; ++i) counts[(size_t(data[i].score + OFFSET)) * 3 + data[i].result] += 1;
    total = double(count);
  }
  double loss(double scale) const {
    double sum = 0;
    for (int s = 0; s < 65536; ++s) {
      const double* c = &counts[size_t(s) * 3];
      if (c[0] + c[1] + c[2] == 0) continue;
      const double p = sigmoid((s - OFFSET) / scale);
      sum += c[0] * p * p + c[1] * (p - 0.5) * (p - 0.5) + c[2] * (p - 1) * (p - 1);
    }
    return total > 0 ? sum / total : 0.0;
  }
  double total;
};

}  // namespace

double result_prediction_loss(const TrainingPosition* data, size_t count, double scale) {
  return ScoreTable(data, count).loss(scale);
}

ScaleFit fit_scale(const TrainingPosition* data, size_t count) {
  const ScoreTable table(data, count);
  // Golden-section search over log(scale) between 20 and 20,000 centipawns: the loss has one
  // minimum in between for any data whose results follow its scores at all.
  const double phi = (std::sqrt(5.0) - 1) / 2;
  double a = std::log(20.0), b = std::log(20000.0);
  double c = b - phi * (b - a), d = a + phi * (b - a);
  double fc = table.loss(std::exp(c)), fd = table.loss(std::exp(d));
  for (int i = 0; i < 80; ++i) {
    if (fc < fd) {
      b = d, d = c, fd = fc;
      c = b - phi * (b - a);
      fc = table.loss(std::exp(c));
    } else {
      a = c, c = d, fc = fd;
      d = a + phi * (b - a);
      fd = table.loss(std::exp(d));
    }
  }
  const double scale = std::exp((a + b) / 2);
  return {scale, table.loss(scale)};
}

}  // namespace training
