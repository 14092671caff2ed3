// The repetition rule, one for the search and the tablebase settlement of the root, so that
// the two never judge a position differently.
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/position.h"

namespace board {

// Whether the current position already occurred within the reversible moves before it: 4,
// 6, 8 ... plies back (the same side to move), never beyond the last capture, pawn move or
// castling, nor the game's start.  Which earlier positions count is the key history's
// business: a search in analysis keeps there only the positions before its root that
// occurred twice, and every position since the root.  Asked at every node of the search.
inline bool repeats_earlier_position(const Position& p) {
  const PositionState& st = *p.state;
  if (st.reversible_plies < 4) return false;
  const int64_t limit = std::min<int64_t>(st.reversible_plies, p.key_count);
  for (int64_t d = 4; d <= limit; d += 2)
    if (p.key_history[p.key_count - d] == st.key) return true;
  return false;
}

}  // namespace board
