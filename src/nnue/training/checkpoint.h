// A training run's checkpoint: the float weights, the optimiser's moments and step count,
// the epochs done, the state of the random generator that orders the batches and the
// losses so far; a stopped run resumes from it where it stood.  The positions are not in
// it: a resumed run loads the same files with the same seed, which the fingerprint checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nnue/training/trainer.h"

namespace training {

struct EpochLoss {
  double training;
  double validation;
};

struct Checkpoint {
  explicit Checkpoint(int hidden = nnue::HIDDEN) : state(hidden) {}
  OptimiserState state;
  int epochs_done = 0;
  uint64_t data_fingerprint = 0;
  std::string rng_state;  // as the generator writes itself to a stream
  std::vector<EpochLoss> history;
};

// Written beside the path and renamed over it, so that a run killed while writing keeps
// the previous checkpoint.  The file ends with a CRC-32 of what comes before.
bool save_checkpoint(const std::string& path, const Checkpoint& c, std::string& error);
bool load_checkpoint(const std::string& path, Checkpoint& c, std::string& error);

}  // namespace training
