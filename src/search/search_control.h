// What a search is asked to do and how it ends.  A search is handed its limits as one value
// (SearchLimits) when it starts; from them it derives its deadline and applies every limit
// itself: depth, nodes and mate at the end of an iteration (nodes also at its polls), the
// time plan's hard limit at its polls and the soft limits at the end of an iteration (and
// between the lines of a multi-line one).
//
// There is one way out of a search, the same for every thread: a stop sets the stop flag of
// every position record the search runs on, and each node, at its entry, returns at once
// when its record's flag is set; its callers discard that value, up to the depth loop, which
// returns.  Where a node is entered is also where the search polls: each thread counts its
// node entries down, and at zero the poll runs (thread 0: the limits and the controller's
// input; every other thread: the deadline only).  The count depends on the search alone,
// so a search with a node limit on one thread ends at the same node on any machine.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/position.h"
#include "search/strength.h"

namespace search {

// "No limit": far beyond any real search, and still safe to add a search's length to.
constexpr int64_t UNLIMITED_US = 0x7FFFFFFFFFFFFFF;
// No limit on the iteration depth (the depth loop never reaches it).
constexpr int NO_DEPTH_LIMIT = 255;

// The limits the time rules give a search on the clock, in microseconds from its start: it
// never runs past hard_us; it starts no iteration after soft_us unless the score dropped,
// after three_quarter_us unless the best move is being challenged or the score dropped, or
// after easy_move_us when one move stands out.
struct TimePlan {
  int64_t hard_us = UNLIMITED_US;
  int64_t soft_us = UNLIMITED_US;
  int64_t three_quarter_us = UNLIMITED_US;
  int64_t easy_move_us = UNLIMITED_US;
};

// Everything a search is asked to do.
struct SearchLimits {
  int depth = NO_DEPTH_LIMIT;  // stop after the iteration of this many plies
  uint64_t nodes = 0;          // stop once this many nodes were searched (0: no limit)
  int mate = 0;                // stop once a mate in at most this many moves is found (0: none)
  TimePlan time;               // the clock's plan, or a fixed time as hard_us
  // No clock time for the side to move: the analysis variant of the depth loop, which
  // plays no instant move and scores a line as a draw only at a position that occurred
  // twice before the root.
  bool analysis = true;
  bool infinite = false;  // go infinite: the time plan never applies
  bool ponder = false;    // go ponder: the time plan applies from ponderhit on
  int threads = 1;
  // In analysis, with searchmoves_given, only these root moves are searched (none of them
  // legal, or an empty list: the go command searches every move, and says so).
  bool searchmoves_given = false;
  std::vector<board::Move> searchmoves;
  // A reduced playing level (strength.h); its node budget is in nodes, and it searches on
  // one thread whatever threads says, so that its moves do not depend on the machine.
  PlayingLevel level;

  // The search ends by itself: by depth, nodes, mate or the clock.
  bool has_own_end() const {
    return depth != NO_DEPTH_LIMIT || nodes || mate || time.hard_us != UNLIMITED_US;
  }
};

// The running search's control, shared by its threads and the shell.  Thread 0 writes it;
// what other threads read is atomic.
//
// Called by the shell, on thread 0 (from inside the search's poll while it runs):
// The search is to end now; its best move so far is the answer.  Also before or after a
// search (the stop then applies to the search that is waiting for its answer).
void request_stop();
// ponderhit: the ponder move was played; the time plan now applies, counted from the
// search's start, with the time spent pondering added to the hard limit.
void ponderhit();
// The state a go command's answer depends on.
bool stop_requested();
bool pondering();
bool infinite_search();
// The search proper is under way (between its start and its end; not while a finished
// ponder or infinite search waits for its answer).
bool search_is_running();
// The time origin of the current (or last) search and the time since it.
int64_t search_start_us();
int64_t search_elapsed_us();
// The limits of the current (or last) search.
const SearchLimits& current_limits();

// Called by the search itself:
// When a search is prepared (prepare_search): the limits, the time origin and the deadline.
// The search proper then runs between set_search_running(true), which starts every thread's
// poll countdown, and set_search_running(false).
void begin_search_control(const SearchLimits& limits, int64_t start_us);
void set_search_running(bool running);
// At the end of an iteration of the given depth in plies: false when the search is to end
// (a limit reached, the time up, or a stop read from the controller meanwhile).
bool continue_after_iteration(board::Position& p, int plies);
// Between the lines of a multi-line iteration, once its first line is done: false when the
// soft time limits say the search should end now.
bool continue_after_line(board::Position& p, int plies);
// A search thread's poll at node entry (node_support.h) when its countdown runs out, and
// thread 0's poll while it waits at a split point.
void poll_search(board::Position& p);

// Node entries between two polls of a thread, counted down at node entry.  On cache lines of
// their own: each is written by its thread at every node.
struct alignas(64) PollCountdown {
  int64_t value = 1;
};
extern PollCountdown poll_countdown[board::MAX_THREADS];

// The hard deadline (io::now_us) that every search thread checks at its polls: the
// start plus the plan's hard limit, or never while pondering or infinite.
extern std::atomic<int64_t> hard_deadline_us;
constexpr int64_t NO_DEADLINE = INT64_MAX;

}  // namespace search
