// The parallel search: up to 16 search threads sharing work at split points.  Thread 0 is
// the main thread, which runs the driver and the main line; the helper threads (created at
// the first search that wants them, reused afterwards) sit idle until a node deep enough
// offers the rest of its moves.  Every thread that joins works on a private copy of the
// split node in one of its eight work slots and takes moves one by one from the node's
// shared picker.
//
// A stop sets the stop flag of every copy (close_search); each thread's nodes then return
// at their entry, thread 0's up to the depth loop, a helper's up to its idle loop, and each
// split node on the way waits for the copies still working for it, so that no thread ever
// touches a picker whose frame is gone.  Every search thread watches the hard time limit
// (search_control.h): whichever finds it passed closes the search for all of them.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "search/search.h"

namespace search {

struct MovePicker;

constexpr int SLOTS_PER_THREAD = 8;
// One split point per work slot: the node a slot holds splits at most once at a time, so the
// pool never runs dry.  With 16 for all threads, 8 threads ran out of them thousands of times
// in a benchmark run, and each such node went on alone while threads waited.
constexpr int SPLIT_POINT_COUNT = board::MAX_THREADS * SLOTS_PER_THREAD;
// Copies one split point hands out, the splitting thread's own included.
constexpr int MAX_SPLIT_COPIES = 8;

// Kind of the node offered for splitting; the root has one kind for the timed search and
// one for analysis, whose move loops differ.
enum SplitKind : int { SPLIT_PV = 1, SPLIT_ALL = 2, SPLIT_CUT = 3, SPLIT_ROOT = 4, SPLIT_ROOT_ANALYSIS = 5 };

// Where the moves of a split point come from: a node's picker, or at the root the list of
// root moves from a given entry on.
struct SplitMoves {
  MovePicker* picker = nullptr;
  NullWindowCounters counters{};  // cut and all nodes: those of the next move handed out
  int next_root_move = 0;         // the root: the next entry of root_moves to hand out
  int root_start_alpha = 0;       // the root: the alpha the iteration's pass began with
  int root_line = 0;              // the root: the line the pass searches (0 for the first)
};

// The least depth (half plies) of a node that offers its moves, by kind.  PV nodes split
// lower down than the null-window nodes: there are few of them, each is searched by one
// thread until its first move is done, and while thread 0 goes down the main line alone the
// other threads have nothing to do.  The root shares its moves from the PV depth on too.
// Measured at 4 threads, 15 plies: splitting PV nodes from 8 half plies on instead of 14 cut
// the time to depth by about 15%; lower null-window depths gave no gain, also once their
// split points pruned as the nodes' own move loops do.
constexpr int MIN_SPLIT_DEPTH_PV = 8;
constexpr int MIN_SPLIT_DEPTH_ALL = 14;
constexpr int MIN_SPLIT_DEPTH_CUT = 16;

// The work slots' position records: thread t's slot s is entry t * SLOTS_PER_THREAD + s.
// Thread 0's slot 0 is the record the main search runs on.
extern board::Position thread_positions[board::MAX_THREADS * SLOTS_PER_THREAD];

// Number of threads waiting for work; read without a lock by the split tests, where a
// stale value only costs a failed or a missed split attempt.
extern std::atomic<int> idle_threads;

// Gives every work slot its state stack and prepares the locks and events; no thread is
// started.  Safe to call again (it then does nothing).
void init_parallel();

// Starts every helper thread, each to sleep until a search on more than one thread wakes
// it, and returns once all of them run; does nothing the next time.  The first such search
// calls it itself; calling it before spares that search the wait.  Not during a search.
void create_helper_threads();

// Prepares one search on `threads` search threads (1 to 16; thread 0 is the caller): frees
// every slot and split point, clears the slots' counters, starts threads - 1 helpers and
// waits until they run.  The root, a prepared search root (its state the second entry of
// its stack, above the state before it), is copied into thread 0's slot 0 unless it is that
// record already.  Returns the record to search on.
board::Position& start_helpers(board::Position& root, int threads);

// The search is ending (a stop, a limit reached, the deadline passed): no split point opens
// any more and every copy is stopped, so that every thread soon comes back to a wait.
void close_search();

// Ends the helpers' part of the search: every copy is stopped, every helper leaves through
// its resume point, and this returns once all of them are idle, every slot and split point
// free for the next search.
void stop_helpers();

// Offers the rest of the node's moves to idle threads.  Returns true when the split searched
// the node to its end, with its score in result; false when no split happened and the node
// goes on alone.  Cut and all nodes pass their bound as both alpha and beta.
bool split_node(board::Position& p, const SplitMoves& moves, int depth, int beta, int alpha,
                SplitKind kind, int& result);

// Threads of the current search (or of the last one); 1 before any search.
int search_threads();

// Node and tablebase-hit totals over the slots of the first `threads` threads.
uint64_t searched_nodes(int threads);
uint64_t tablebase_hits(int threads);

// The seldepth: the deepest ply reached in this iteration, over p (the root record the
// search runs on, or a thread's copy of it) and every work slot; and its reset at the start
// of an iteration, between the iterations' split points.
int deepest_ply_reached(const board::Position& p);
void reset_deepest_ply(board::Position& p);
// The seldepth a report gives: that of the iteration so far, or of the last finished one
// when it went deeper (as for a line reported after a stop early in an iteration).
int reported_seldepth(const board::Position& p);

// Counts since start-up, for tests and benchmarks: splits that took place, those among them
// that ended by a cutoff, and the time search threads spent in their idle loop waiting for
// work (summed over the threads).
struct SplitStatistics {
  uint64_t splits;
  uint64_t cutoffs;
  uint64_t idle_nanoseconds;
};
SplitStatistics split_statistics();

// True when no search is under way in the parallel bookkeeping: helpers all idle, every
// slot and split point free.  For tests.
bool parallel_bookkeeping_idle();

}  // namespace search
