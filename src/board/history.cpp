/*
 * Storage for the move-ordering tables; each reset covers the rows of all threads at once, not
 * just the caller's.
 */
#include "board/history.h"

namespace board {

uint16_t history[MAX_THREADS][16][64];
alignas(io::ZEROED_PAGE) int16_t max_gain[MAX_THREADS][16][4096];

void reset_history() {
  for (auto& thread : history)
    for (auto& piece : thread)
      for (auto& value : piece) value = 2048;
}

void reset_max_gain() { io::clear_zeroed(max_gain, sizeof max_gain); }

}  // namespace board
