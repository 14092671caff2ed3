#include "tablebase/generator/triplebase_encoder.h"

#include <algorithm>
#include <array>

namespace tablebase::gen {

namespace {

struct Run {
  uint8_t value;  // 1 win, 2 draw, 3 loss
  uint64_t length;
};

constexpr uint8_t allow_bit(int value) { return uint8_t(1 << (value - 1)); }

uint64_t run_length(const std::vector<uint8_t>& allowed, uint64_t from, int value) {
  uint64_t end = from;
  while (end < allowed.size() && (allowed[end] & allow_bit(value))) ++end;
  return end - from;
}

// Keeps the current class while the positions allow it; where they do not, switches to the
// class that lasts longest from there.  Taking the farthest-reaching class at every switch
// gives the fewest runs.
bool choose_runs(const std::vector<uint8_t>& allowed, std::vector<Run>& runs) {
  uint64_t p = 0;
  while (p < allowed.size()) {
    int best = 0;
    uint64_t best_length = 0;
    for (int v = 1; v <= 3; ++v) {
      if (!runs.empty() && runs.back().value == v) continue;
      const uint64_t length = run_length(allowed, p, v);
      if (length > best_length) best = v, best_length = length;
    }
    if (best == 0) return false;
    runs.push_back({uint8_t(best), best_length});
    p += best_length;
  }
  return true;
}

void put_u16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8);
}
void put_u32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) out[at + k] = uint8_t(v >> (8 * k));
}

// One run code: the low five bits of the length, the exception flag, the choice of the new
// state among the two others, then seven more length bits per extension byte.
std::vector<uint8_t> run_code(int from_state, int to_state, bool exception, uint64_t length) {
  // From state s the other two states in ascending order; bit 6 picks the larger.
  const int smaller = from_state == 1 ? 2 : 1;
  const bool larger = to_state != smaller;
  std::vector<uint8_t> code;
  code.push_back(uint8_t((length & 31) | (exception ? 0x20 : 0) | (larger ? 0x40 : 0)));
  length >>= 5;
  while (length) {
    code.back() |= 0x80;
    code.push_back(uint8_t(length & 0x7F));
    length >>= 7;
  }
  return code;
}

}  // namespace

bool encode_triplebase(const std::vector<uint8_t>& allowed, uint16_t block_size,
                       TripleBaseImage& image) {
  image = TripleBaseImage{};
  uint8_t common = ALLOW_ANY;
  for (uint8_t a : allowed) common &= a;
  if (common) {
    // One class fits every position: the draw if it can, the file ends after two bytes.
    const uint8_t value = (common & ALLOW_DRAW) ? 2 : (common & ALLOW_WIN) ? 1 : 3;
    image.bytes = {value, 0};
    image.one_value = true;
    return true;
  }

  std::vector<Run> runs;
  if (!choose_runs(allowed, runs)) return false;
  image.runs = uint32_t(runs.size());

  // States 1, 2, 3 stand for the classes by how often they start a run, most often first.
  std::array<uint64_t, 4> starts{};
  for (const Run& r : runs) ++starts[r.value];
  std::array<uint8_t, 3> by_state = {1, 2, 3};
  std::stable_sort(by_state.begin(), by_state.end(),
                   [&](uint8_t a, uint8_t b) { return starts[a] > starts[b]; });
  std::array<int, 4> state_of{};
  for (int s = 0; s < 3; ++s) state_of[by_state[s]] = s + 1;

  std::vector<uint32_t> index;
  std::vector<uint8_t> blocks;
  size_t used = block_size;  // forces a block before the first code
  uint64_t position = 0;
  // Before the first code the decoder sits in a state the first run switches away from.
  int state = state_of[runs[0].value] == 1 ? 2 : 1;

  auto emit = [&](const std::vector<uint8_t>& code) {
    if (used + code.size() > block_size) {
      blocks.resize(blocks.size() + block_size, 0);
      used = 0;
      index.push_back(uint32_t(position * 4 + by_state[state - 1]));
    }
    std::copy(code.begin(), code.end(), blocks.end() - block_size + used);
    used += code.size();
  };

  for (size_t i = 0; i < runs.size(); ++i) {
    const int target = state_of[runs[i].value];
    // A single position inside a run of the current state: one exception code covers it and
    // the rest of the interrupted run.
    if (i > 0 && runs[i].length == 1 && i + 1 < runs.size() &&
        state_of[runs[i + 1].value] == state) {
      emit(run_code(state, target, true, runs[i + 1].length));
      position += 1 + runs[i + 1].length;
      ++i;
      continue;
    }
    emit(run_code(state, target, false, runs[i].length));
    state = target;
    position += runs[i].length;
  }

  image.blocks = uint32_t(index.size());
  const uint64_t data_size = uint64_t(blocks.size());
  image.bytes.assign(16 + 4 * index.size(), 0);
  image.bytes[0] = by_state[0];
  image.bytes[1] = by_state[1];
  image.bytes[2] = by_state[2];
  put_u32(image.bytes, 4, uint32_t(data_size));
  put_u32(image.bytes, 8, uint32_t(allowed.size()));
  put_u16(image.bytes, 12, block_size);
  for (size_t b = 0; b < index.size(); ++b) put_u32(image.bytes, 16 + 4 * b, index[b]);
  image.bytes.insert(image.bytes.end(), blocks.begin(), blocks.end());
  return true;
}

}  // namespace tablebase::gen
