// eval/gain.cpp: updates of the max_gain table.
#include "eval/gain.h"

#include <algorithm>

#include "board/history.h"
#include "board/types.h"

namespace eval {

using namespace board;

void record_gain(Position& p, Move move) {
  const PositionState& st = *p.state;
  const PositionState& prev = p.state[-1];
  // Captures (en passant included) change the position for other reasons than placement.
  if (st.captured || is_en_passant(move)) return;
  const int change = st.positional_eval - prev.positional_eval;
  const int gain = p.white_to_move ? -change : change;  // seen from the side that moved
  const Square from = move_from(move), to = move_to(move);
  int16_t& g = max_gain[p.thread_index][p.board[to]][from * 64 + to];
  if (gain >= g) g = int16_t(std::clamp(gain, -32768, 32767));
  else if (g > -32768) g = int16_t(g - 1);
}

}  // namespace eval
