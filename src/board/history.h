// Per-thread move-ordering statistics read by the quiet-move generators and written by the
// search: history scores per [thread][piece][destination] and the largest positional gain
// per [thread][piece][from * 64 + to].
#pragma once

#include <cstdint>

#include "board/position.h"
#include "io/zeroed_memory.h"

namespace board {

extern uint16_t history[MAX_THREADS][16][64];
// Page-aligned, so that its reset hands the pages back instead of writing 2 MB of zeros.
alignas(io::ZEROED_PAGE) extern int16_t max_gain[MAX_THREADS][16][4096];

void reset_history();   // every history value 2048
void reset_max_gain();  // every gain 0

}  // namespace board
