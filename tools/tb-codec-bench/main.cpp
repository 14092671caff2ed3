// tb-codec-bench: compresses sixteen tablebase-like blocks and reports the compression
// ratio and the encode and decode speed in MB of position bytes per second.
//   tb-codec-bench [seconds per measurement, default 1]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tablebase/compress.h"
#include "tablebase/decompress.h"

using namespace tablebase;

namespace {

// Long runs of draws, wins and unreachable positions with short stretches of loss values
// between them, the shape of a typical TotalBase block.
std::vector<uint8_t> typical_block(uint32_t seed) {
  std::mt19937 rng(seed);
  std::geometric_distribution<size_t> long_run(1.0 / 40), short_run(1.0 / 3);
  std::uniform_int_distribution<int> kind(0, 9), loss(3, 60);
  std::vector<uint8_t> block;
  while (block.size() < BLOCK_SIZE) {
    const int k = kind(rng);
    const uint8_t value = k < 5 ? 2 : k < 7 ? 1 : k < 8 ? 0 : uint8_t(loss(rng));
    const size_t run = 1 + (value >= 3 ? short_run(rng) : long_run(rng));
    block.insert(block.end(), std::min(run, BLOCK_SIZE - block.size()), value);
  }
  return block;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `body` (which handles one block per call) until `budget` seconds have passed and
// returns the rate in MB (2^20 position bytes) per second.
template <typename Body>
double measure(double budget, Body body) {
  const auto start = std::chrono::steady_clock::now();
  uint64_t blocks = 0;
  double elapsed;
  do {
    for (int i = 0; i < 16; ++i) body(i);
    blocks += 16;
  } while ((elapsed = seconds_since(start)) < budget);
  return double(blocks) * BLOCK_SIZE / (1 << 20) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const double budget = argc > 1 ? std::atof(argv[1]) : 1.0;
  std::vector<std::vector<uint8_t>> blocks, compressed(16);
  CompressWorkspace scratch;
  size_t total = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    blocks.push_back(typical_block(i + 1));
    if (compress_block(blocks[i].data(), BLOCK_SIZE, compressed[i], scratch) !=
        CompressStatus::OK) {
      std::printf("block %u cannot be compressed\n", i);
      return 1;
    }
    total += compressed[i].size();
  }

  auto workspace = make_decode_workspace();
  std::vector<uint8_t> out(BLOCK_SIZE);
  for (int i = 0; i < 16; ++i) {
    if (decompress_block(out.data(), compressed[i].data(), compressed[i].size(), *workspace) !=
            int(BLOCK_SIZE) ||
        out != blocks[i]) {
      std::printf("block %d does not decode to its original\n", i);
      return 1;
    }
  }

  std::vector<uint8_t> sink;
  const double encode =
      measure(budget, [&](int i) { compress_block(blocks[i].data(), BLOCK_SIZE, sink, scratch); });
  const double decode = measure(budget, [&](int i) {
    decompress_block(out.data(), compressed[i].data(), compressed[i].size(), *workspace);
  });
  std::printf("typical block: %zu bytes compressed to %zu on average (%.1f:1)\n",
              size_t(BLOCK_SIZE), total / 16, double(16 * BLOCK_SIZE) / double(total));
  std::printf("encode %.1f MB/s\n", encode);
  std::printf("decode %.1f MB/s (%.1f us per block)\n", decode,
              1e6 * BLOCK_SIZE / (1 << 20) / decode);
  return 0;
}
