// The random numbers of one game: a generator seeded from the run's seed and the game's
// index alone, so that game i is the same game whichever worker plays it and whatever was
// played before it.
#pragma once

#include <cstdint>

namespace datagen {

class GameRandom {
 public:
  GameRandom(uint64_t seed, uint64_t game_index) : state_(mix(mix(seed) ^ (game_index * 0xD1B54A32D192ED03ULL))) {}

  uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ULL); }
  // A number in [0, n), n > 0 (the bias of the remainder is below 2^-50 for any n here).
  uint64_t below(uint64_t n) { return next() % n; }

 private:
  // The finaliser of SplitMix64: every input bit reaches every output bit.
  static uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  uint64_t state_;
};

}  // namespace datagen
