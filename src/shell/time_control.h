// The limits of the current search, set by the go parser, and the time allocation that turns
// a clock reading into them.  All times are microseconds measured from search_start_us.
// Written by the main thread only.
#pragma once

#include <cstdint>

namespace shell {

// "No limit": far beyond any real search, and still safe to add a search's length to.
constexpr int64_t UNLIMITED_US = 0x7FFFFFFFFFFFFFF;
// No limit on the iteration depth (the depth loop never reaches it).
constexpr int NO_DEPTH_LIMIT = 255;

// Stop after the iteration of this many plies.
extern int depth_limit;
// Stop as soon as the elapsed time exceeds it.
extern int64_t hard_limit_us;
// The target time, three quarters of it, and the easy-move share of it.
extern int64_t soft_limit_us;
extern int64_t three_quarter_limit_us;
extern int64_t easy_move_limit_us;
// The side to move's increment; only written when its clock time is given.
extern int64_t increment_us;
// Elapsed time of the last "info time" line.
extern int64_t last_info_us;
// go nodes N: stop once about N nodes were searched (0: no limit).
extern uint64_t node_limit;
// go mate N: stop once a mate in at most N moves is found (0: no limit).
extern int mate_limit;

// The current search ends by itself: it has a depth, node, mate or time limit.
bool search_has_limit();

// The limits one clock reading gives.
struct TimeBudget {
  int64_t hard_us;
  int64_t soft_us;
  int64_t three_quarter_us;
  int64_t easy_move_us;
};

// clock_us: the side to move's time left; moves_to_go: 0 when the whole game is left, a
// negative count counts as 0; ponder: the Ponder option, which leaves a larger easy-move
// share (the opponent's thinking time is used too); overhead_us: time the front end and the
// network take per move, which comes off the clock first, so that no limit leaves less than
// it on the clock (unless the clock holds less than the floor of a millisecond more).  Every
// division truncates toward zero.
TimeBudget compute_time_budget(int64_t clock_us, int moves_to_go, int64_t increment, bool ponder,
                               int64_t overhead_us);

// Sets the four limits above from the clock, the moves to go, increment_us and the Ponder
// option; the overhead is the Move Overhead option, or the delay the front end's clocks
// showed on the engine's last moves (unseen_delay_us) when that is larger.
void allocate_time(int64_t clock_us, int moves_to_go, int64_t unseen_delay_us);

// Tells every search thread when the hard limit passes (search::hard_deadline_us): at
// search_start_us + hard_limit_us, or never while the search ponders or runs infinite.
// Called at the start of a search and at ponderhit.
void publish_hard_deadline();

// ponderhit: the time spent pondering is added to the hard limit, which counts from the
// search's start; the soft limits keep counting from there and apply at once.
void extend_hard_limit_at_ponderhit(int64_t elapsed_us);

}  // namespace shell
