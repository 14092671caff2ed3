// The records of the parallel search shared between its bookkeeping (parallel.cpp) and its
// move loops (split_search.cpp): the split point that a node offers to other threads, and
// the work slot, one of eight per thread, that holds a thread's copy of a split node.
//
// Locks: search_lock guards the thread bookkeeping and every slot's fields (in_use,
// helpers, parent, children, split_point); a split point's lock guards its fields and the
// shared picker, and is taken either alone or inside search_lock.  A slot needs no lock of
// its own: every change of the tree of copies happens under search_lock, and the stop flag
// it would otherwise protect is an atomic that the searches read on their own.
#pragma once

#include <atomic>
#include <mutex>

#include "board/position.h"
#include "board/types.h"
#include "search/node_support.h"
#include "search/parallel.h"
#include "search/picker.h"

namespace search {

struct WorkSlot;

// Each on a cache line of its own: the workers of one split point take its lock for every
// move, and should not slow down those of its neighbour.
struct alignas(64) SplitPoint {
  int alpha;  // PV and root split points raise it as moves improve; cut and all nodes: the bound
  int beta;   // the bound
  int depth;
  SplitKind kind;
  int value;  // the node's result so far: alpha (PV, root), beta - 1 (cut, all) at creation
  board::Move cutoff_move;
  board::Move best_move;  // PV: the move that last raised alpha
  int workers;            // copies inside the move loop right now
  SplitMoves moves;       // the picker is the split node's, on the splitting thread's stack
  // A worker reached beta: no more moves are handed out.  Also read without the lock by
  // the PV loop, which skips a re-search once it is set.
  std::atomic<bool> cutoff;
  bool in_use;
  // A worker left its loop because it was told to stop, with no cutoff to explain it: the
  // value misses moves, and neither the table nor the owner may take it.
  bool aborted;
  std::mutex lock;
};

// The alpha of a PV or root split point as its workers have raised it so far.
inline int shared_alpha(SplitPoint& sp) {
  std::lock_guard<std::mutex> hold(sp.lock);
  return sp.alpha;
}

// The null-window test of a move of Us (just made) taken from a PV or root split point with
// the alpha of that moment.  Another worker may have raised the split point's alpha since:
// a move that beat only the old alpha is tested again against the new one, so that it gets
// no confirmation or full window (and at the root raises no alarm) for a score that can no
// longer count.  alpha comes back as the one the result was tested against; it may reach
// beta, when another worker's move has ended the split point.
template <board::Color Us>
int null_window_test_shared(board::Position& p, SplitPoint& sp, int& alpha, int beta, int depth,
                            bool checks) {
  int v = null_window_test<Us>(p, alpha, depth, checks);
  while (v > alpha && !p.stop.load(std::memory_order_relaxed)) {
    const int raised = shared_alpha(sp);
    if (raised <= alpha) break;
    alpha = raised;
    if (alpha >= beta) break;
    v = null_window_test<Us>(p, alpha, depth, checks);
  }
  return v;
}

// A position record for one thread's work: the board of a split node copied, and what ties
// it to the split point it works for.
struct WorkSlot {
  board::Position* position;  // the record in thread_positions
  int owner;                  // thread whose eight slots this one belongs to
  bool in_use;
  int helpers;       // copies still working for the split point this slot's node owns
  WorkSlot* parent;  // the slot whose node this copy works for
  WorkSlot* children[board::MAX_THREADS];  // per thread, the copy working for this slot's node
  SplitPoint* split_point;                 // the split point this copy works at
};

// The global lock of the thread bookkeeping.
std::mutex& search_lock();

// Whether the slot's node is the node or lies in its subtree: the slot works for it, or for
// a node that lies below it.  The caller holds search_lock.
bool lies_below(const WorkSlot& slot, const WorkSlot& node);

// Sets the stop flag of the slot's position and, recursively, of every copy working for
// it.  The caller holds search_lock.
void stop_position(WorkSlot& slot);

// Runs the split move loop of the copy's split point (by its kind and the side to move)
// with the worker count kept: the last worker to leave a finished split point stores the
// node's result.
void search_at_split(WorkSlot& copy);

// A worker found a move reaching beta: ends the split point, stores the cutoff and stops
// the other threads' copies working there.  Does nothing when another worker was first or
// the copy itself has been stopped.  A quiet move earns its history reward.
void record_cutoff(WorkSlot& copy, board::Move m, int piece, bool quiet);

// The move loop of a root split point, in root_search.cpp: the root's own steps for every
// move handed out.  Returns true when the worker left because its copy was stopped.
template <board::Color Us, bool Analysis> bool root_split_loop(WorkSlot& copy, SplitPoint& sp);

}  // namespace search
