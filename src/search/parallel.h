// Sharing a node's remaining moves with idle search threads.  The single-threaded build of
// the search calls these at the places where a node may split; until helper threads exist
// no thread is ever idle and no split happens.
#pragma once

#include <atomic>

#include "board/position.h"

namespace search {

struct MovePicker;

// Kind of the node offered for splitting.
enum SplitKind : int { SPLIT_PV = 1, SPLIT_ALL = 2, SPLIT_CUT = 3 };

// Number of helper threads waiting for work; read without a lock by the split tests, where
// a stale value only costs a failed or a missed split attempt.
extern std::atomic<int> idle_threads;

// Offers the rest of the node's moves (taken from picker) to idle threads.  Returns true
// when the split searched the node to its end, with its score in result; false when no
// split happened and the node must go on alone.
bool split_node(board::Position& p, MovePicker& picker, int depth, int beta, int alpha, SplitKind kind,
                int& result);

}  // namespace search
