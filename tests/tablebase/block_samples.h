// Sample blocks for the codec tests: random, repetitive and tablebase-like position bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tablebase_test {

using Bytes = std::vector<uint8_t>;

// Uniformly random bytes drawn from `values`.
inline Bytes random_block(uint32_t seed, size_t length, const Bytes& values) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
  Bytes block(length);
  for (uint8_t& b : block) b = values[pick(rng)];
  return block;
}

inline Bytes value_range(int first, int last) {
  Bytes values;
  for (int v = first; v <= last; ++v) values.push_back(uint8_t(v));
  return values;
}

// What a TotalBase block looks like: mostly draws (2), wins (1) and some unreachable
// positions (0) in long runs, with short stretches of loss values (3 and up) between them.
inline Bytes tablebase_like_block(uint32_t seed, size_t length) {
  std::mt19937 rng(seed);
  std::geometric_distribution<size_t> long_run(1.0 / 40), short_run(1.0 / 3);
  std::uniform_int_distribution<int> kind(0, 9), loss(3, 60);
  Bytes block;
  while (block.size() < length) {
    const int k = kind(rng);
    const uint8_t value = k < 5 ? 2 : k < 7 ? 1 : k < 8 ? 0 : uint8_t(loss(rng));
    const size_t run = 1 + (value >= 3 ? short_run(rng) : long_run(rng));
    block.insert(block.end(), std::min(run, length - block.size()), value);
  }
  return block;
}

}  // namespace tablebase_test
