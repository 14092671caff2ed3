// Per-thread move-ordering statistics read by the quiet-move generators and written by the
// search: history scores per [thread][piece][destination] and the largest positional gain
// per [thread][piece][from * 64 + to].
#pragma once

#include <cstdint>

#include "board/position.h"

namespace board {

constexpr int MAX_THREADS = 16;

extern uint16_t history[MAX_THREADS][16][64];
extern int16_t max_gain[MAX_THREADS][16][4096];

void reset_history();   // every history value 2048
void reset_max_gain();  // every gain 0

// Called by the evaluation once it has scored the position reached by a non-capturing move
// of side Us (p.state is the new position, p.state[-1] the one before): the change of
// positional_eval seen from the mover becomes the move's recorded gain when it is at least
// the recorded value; otherwise the recorded value decays by one.  Saturates at the ends of
// the 16-bit range instead of wrapping, so a decayed gain never turns into a huge one.
template <Color Us> inline void record_gain(const Position& p, Move m) {
  const int after = p.state->positional_eval, before = p.state[-1].positional_eval;
  const int gain = Us == WHITE ? after - before : before - after;
  int16_t& recorded = max_gain[p.thread_index][p.board[m & 63]][m & 0xFFF];
  if (gain >= recorded)
    recorded = int16_t(gain < INT16_MAX ? gain : INT16_MAX);
  else if (recorded > INT16_MIN)
    --recorded;
}

}  // namespace board
