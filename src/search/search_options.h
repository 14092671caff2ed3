// Option values that change how the search itself works, and the formulas they select.
// The shell's setoption writes the values, only on the main thread and never while a
// search runs, so the search reads them as plain values.
#pragma once

#include <algorithm>
#include <cmath>

namespace search {

// SmoothScaling: the null-move reduction grows smoothly with depth and margin instead of
// the fixed 8 to 11 half plies.  Off by default.
inline bool smooth_scaling = false;

// Depth (half plies) of the null-move search at a node of the given depth whose static
// score exceeds the bound by margin (never negative where it is used).
inline int null_move_depth(int depth, int margin) {
  if (!smooth_scaling) return depth - 8 - (std::min(margin, 96) >> 5);
  const int m = std::clamp(margin, 1, 225);
  double r = std::max(0.18 * depth + 3.1, 8.0) + std::sqrt(double(m)) / 10;
  r = std::min(r, double(depth));
  return depth - int(r);  // the reduction is truncated toward zero before it is taken off
}

}  // namespace search
