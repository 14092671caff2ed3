// The time allocation: a clock reading becomes the search's time plan (search/search_control.h),
// which the search applies itself.  All times are microseconds from the search's start.
#pragma once

#include <cstdint>

#include "search/search_control.h"

namespace shell {

using search::UNLIMITED_US;

// With a fixed number of moves to go, never plan for more than this many.
constexpr int MAX_PLANNED_MOVES = 25;

// clock_us: the side to move's time left; moves_to_go: 0 when the whole game is left, a
// negative count counts as 0; ponder: the Ponder option, which leaves a larger easy-move
// share (the opponent's thinking time is used too); overhead_us: time the front end and the
// network take, which comes off the clock first, so that no limit leaves less than it on
// the clock (unless the clock holds less than the floor of a millisecond more).  Every
// division truncates toward zero.
search::TimePlan compute_time_budget(int64_t clock_us, int moves_to_go, int64_t increment, bool ponder,
                                     int64_t overhead_us);

// The moves the plan looks ahead: the moves to go (at most MAX_PLANNED_MOVES), or
// MAX_PLANNED_MOVES for the rest of the game.  A delay that each move costs is charged for
// every one of them.
int plan_horizon(int moves_to_go);

}  // namespace shell
