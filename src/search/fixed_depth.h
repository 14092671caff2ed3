// A complete search to a fixed depth on the calling thread, without the shell's time
// control, input or output: for tests, benchmarks and tools that need the search's answer
// for a position.  It prepares the root the way the search driver does (state stack
// compacted to the root, table age advanced) on a private copy of the position.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace search {

struct FixedDepthResult {
  board::Move best_move;  // 0: no legal move
  int score;              // root_score: mate in n moves is board::mate_in(n)
  int depth;              // best_move_depth, half plies
  uint64_t nodes;         // moves made by the search
};

// Searches a copy of root to `plies` plies (the iteration of depth 2 * plies half plies is
// the last one).  analysis selects the analysis variant of the depth loop (as a go command
// without clock times does).  The transposition table, history and gain tables keep what
// the search wrote.
// observer, when given, is called after every finished iteration with its depth in plies
// (before the search decides whether to go on).
using IterationObserver = void (*)(int plies, void* context);
FixedDepthResult search_fixed_depth(const board::Position& root, int plies, bool analysis = true,
                                    IterationObserver observer = nullptr, void* context = nullptr);

// The same search on `threads` search threads (1 to 16): the helper threads are started for
// it and stopped after it, and nodes sums the work of all of them.  The search runs on
// search thread 0's own record.
FixedDepthResult search_fixed_depth_threads(const board::Position& root, int plies, int threads,
                                            bool analysis = true);

}  // namespace search
