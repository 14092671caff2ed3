// The controller's side of a running search: the once-a-second info line and the commands
// waiting on standard input, which the search's thread 0 lets the shell serve at its polls.
// The search applies its own limits (search/search_control.h); a stop read here calls
// request_stop, and the search ends at its next node entries.
#pragma once

#include "board/position.h"

namespace shell {

// The poll the search calls on thread 0 (search::controller_poll_hook).
void poll_during_search(board::Position& p);

// At the start of a search: its first info line is due a second into it.
void reset_search_poll();

// Installs the poll and the output functions into the search's hooks.
void install_search_hooks();

}  // namespace shell
