// The start of every search: the go command's and the fixed-depth search of tests, tools
// and benchmarks go through the same steps, so that what one of them searches is what the
// other would.  A search runs on search thread 0's record (its first work slot): the root in
// the second state entry above a zero sentinel, the game's keys below the root key in its
// key history.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search_control.h"

namespace search {

// Search thread 0's record, on which every search runs and its results are read.
board::Position& root_record();

// Prepares a new search of the last position of `game` (a record whose state stack holds the
// game up to it) under the limits, with start_us (io::now_us) as its time origin:
// - the search's control (search_control.h): its limits, deadline and poll countdowns;
// - the root record: the game's keys as its key history (in analysis only positions that
//   had already occurred twice before the root stay repetition candidates: analysing a
//   position should not score a line as a draw just because the game passed through one
//   of its positions once), the board and the root state, clean entries above it, its node
//   and tablebase-hit counters zero;
// - the driver's results as a new search finds them (no best move, score 0, no "info depth"
//   line yet, no score of an earlier iteration, no easy move), the analysis variant and the
//   searchmoves list of the limits;
// - the transposition table's age advanced.
void prepare_search(const board::Position& game, const SearchLimits& limits, int64_t start_us);

// Puts the prepared root back into the root record, which a stop abandons in the middle of
// a line; the key history and the counters stay.
void restore_root();

// Runs the depth loop on the prepared root on the limits' threads until its limits or a
// stop end it or the root has no legal move; every helper is idle again on return and the
// root record holds the root.  previous_search_depth takes the best move's depth.
void run_prepared_search();

}  // namespace search
