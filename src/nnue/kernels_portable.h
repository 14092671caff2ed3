// nnue/kernels_portable.h: the network's two inner loops in plain C++, for builds without
// vector instructions and as the reference the vector kernels must equal bit for bit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "nnue/architecture.h"

namespace nnue::portable {

// out = in + the rows of adds - the rows of subs, HIDDEN values each.  Sums wrap as int16
// arithmetic does; for a legal position the final values fit, so the wrap of a middle step
// (a row added before one is taken away) cancels out.
inline void update(int16_t* out, const int16_t* in, const int16_t* const* adds, int add_count,
                   const int16_t* const* subs, int sub_count) {
  for (int j = 0; j < HIDDEN; ++j) {
    int v = in[j];
    for (int a = 0; a < add_count; ++a) v += adds[a][j];
    for (int s = 0; s < sub_count; ++s) v -= subs[s][j];
    out[j] = int16_t(v);
  }
}

// The output layer's sum: each accumulator value clipped to [0, QA] and squared, times its
// weight, over the side to move's half (us, out_weight[0 ... HIDDEN)) and the other's.
inline int64_t screlu_sum(const int16_t* us, const int16_t* them, const int16_t* out_weight) {
  int64_t sum = 0;
  for (int j = 0; j < HIDDEN; ++j) {
    const int a = std::clamp<int>(us[j], 0, QA), b = std::clamp<int>(them[j], 0, QA);
    sum += a * a * out_weight[j] + b * b * out_weight[HIDDEN + j];
  }
  return sum;
}

}  // namespace nnue::portable
