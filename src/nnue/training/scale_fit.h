// The scale S at which sigmoid(score / S) best predicts the games' results (least mean
// squared error against 0, 0.5, 1), which turns the search's centipawns into expected scores.
#pragma once

#include <cstddef>

#include "nnue/training/training_position.h"

namespace training {

struct ScaleFit {
  double scale;
  double loss;  // the mean squared error at that scale
};

ScaleFit fit_scale(const TrainingPosition* data, size_t count);

// The mean squared error of sigmoid(score / scale) against the results.
double result_prediction_loss(const TrainingPosition* data, size_t count, double scale);

}  // namespace training
