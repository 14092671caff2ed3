// A complete search on the calling thread, without the shell's time control, input or
// output: for tests, benchmarks and tools that need the search's answer for a position.  It
// starts as the go command's search does (search_start.h), on search thread 0's record; the
// position it is given is left as it was.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search_control.h"

namespace search {

struct SearchResult {
  board::Move best_move;  // 0: no legal move
  int score;              // root_score: mate in n moves is board::mate_in(n)
  int depth;              // best_move_depth, half plies
  uint64_t nodes;         // moves made by the search, over all its threads
};
using FixedDepthResult = SearchResult;

// Searches the last position of root (a record whose state stack holds the game up to it)
// under the limits: a node limit on one thread ends the search at the same node every time.
// The transposition table, history and gain tables keep what the search wrote; a new game
// clears them (engine_tables.h).
SearchResult run_search(const board::Position& root, const SearchLimits& limits);

// The same search to `plies` plies (the iteration of depth 2 * plies half plies is the last
// one).  analysis selects the analysis variant of the depth loop (as a go command without
// clock times does).  observer, when given, is called after every finished iteration with
// its depth in plies (before the search decides whether to go on).
using IterationObserver = void (*)(int plies, void* context);
SearchResult search_fixed_depth(const board::Position& root, int plies, bool analysis = true,
                                IterationObserver observer = nullptr, void* context = nullptr);

// The same search on `threads` search threads (1 to 16): the helper threads are started for
// it and stopped after it, and nodes sums the work of all of them.
SearchResult search_fixed_depth_threads(const board::Position& root, int plies, int threads,
                                        bool analysis = true);

}  // namespace search
