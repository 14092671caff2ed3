// The periodic check through which a running search learns that it must end: the depth,
// node, mate and time limits, the once-a-second info line and the commands waiting on
// standard input.  It never returns a verdict: a stop leaves the search by the stop
// exception (request_stop).
#pragma once

#include "board/position.h"

namespace shell {

// plies: the iteration just finished, in plies, or 0 from the node poll.
void poll_during_search(board::Position& p, int plies);

// Installs the poll and the output functions into the board's and the search's hooks.
void install_search_hooks();

}  // namespace shell
