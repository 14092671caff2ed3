// The picture of a run's losses: training and validation loss per epoch on one chart, with
// the loss scale on the left and the epochs below.
#pragma once

#include <vector>

#include "nnue/training/checkpoint.h"
#include "nnue/training/png_writer.h"

namespace training {

RgbImage draw_loss_curve(const std::vector<EpochLoss>& history, int width = 800, int height = 500);

}  // namespace training
