// nnue/accumulator_stack.h: each search thread's accumulators, one per state-stack entry,
// kept up to date lazily: an evaluation finds its position's entry valid, or derives it from
// the entry of the position before (the last move's few rows), or computes it afresh.
//
// An entry is tagged with the key of the position it was computed for and the network it
// was computed with, and is used only while both match.  Nothing outside needs to tell the
// stack about moves made or taken back, helpers joining a split point, lines replayed or
// positions set up: a stale entry can never pass for another position.  The entry of the
// position before is the one under the previous state, which is the position the current
// state's move was made from whenever that state's key is not 0 (make_move, the null move,
// the split-point copy and the game's compaction keep that order; set-up starts above a
// zeroed state).
//
// Only the thread a position record belongs to (Position::thread_index) touches that
// thread's stack.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "nnue/accumulator.h"
#include "nnue/network.h"

namespace nnue {

// How the evaluations of one thread found their accumulators: each was valid, incremental
// or refreshed.
struct AccumulatorCounts {
  uint64_t valid = 0;        // the entry was already there
  uint64_t incremental = 0;  // from the position before (and the last move's change)
  uint64_t null_moves = 0;   // of those, how many went over a null move's position
  uint64_t refreshes = 0;    // from scratch
  uint64_t backfills = 0;    // after a refresh, the position before derived back from it
};

// The network's score of p's current position for the side to move, through p's thread's
// stack; network_id names net (it must be the network's current id, see network_choice.h).
int stacked_score(const Network& net, uint32_t network_id, const board::Position& p);

// The accumulator of p's current position in p's thread's stack, made valid.
const Accumulator& current_accumulator(const Network& net, uint32_t network_id, const board::Position& p);

// For tests: while on, every stacked_score also refreshes the position from scratch and
// counts the evaluations whose accumulator differs (from any thread).
extern bool verify_against_refresh;
uint64_t refresh_mismatches();

// The counts of one thread's stack since the last reset; reset_counts clears every thread's.
AccumulatorCounts counts_of_thread(int thread);
AccumulatorCounts total_counts();
void reset_counts();

}  // namespace nnue
