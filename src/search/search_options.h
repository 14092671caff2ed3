// Option values that change how the search itself works.  The shell's setoption writes
// them, only on the main thread and never while a search runs, so the search reads them
// as plain values.
#pragma once

namespace search {

// SmoothScaling: the null-move reduction grows smoothly with depth and margin instead of
// the fixed 8 to 11 half plies.  Off by default.
inline bool smooth_scaling = false;

}  // namespace search
