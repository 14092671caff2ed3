// The search driver: one complete search of the position for the go command and the
// benchmark, from the preparation of the root to the bestmove line.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search_control.h"

namespace shell {

// Searches p (main_position) under the limits and ends with the bestmove line.  The search
// runs on a record of its own, so p is never left half-moved by a stop.  Waits, reading
// commands, while an infinite or ponder search must not answer yet.
void start_search(board::Position& p, const search::SearchLimits& limits);

// A go command is under way: its search, or the wait for stop or ponderhit after it.
bool go_in_progress();

// Node and tablebase-hit totals of the current (or last) search over its threads' records.
uint64_t searched_nodes();
uint64_t tablebase_hits();
// Nodes of search thread 0 alone.
uint64_t main_thread_nodes();

}  // namespace shell
