// The control flags of the command loop.  Only the main thread writes them (the command
// loop, the go command and the search driver, which all run on it).  Whether a search runs,
// ponders or waits for its stop is the search's own state (search/search_control.h).
#pragma once

#include <atomic>

namespace shell {

// A go perft count is under way: stop ends it, and commands that would change the position
// or start a search are dropped as during a search.
extern std::atomic<bool> perft_running;
// The running go perft count is to end; set by request_stop, cleared when a count starts.
extern std::atomic<bool> stop_requested;
// While set, nothing reads input: read_command_line, input_available and the search poll
// return at once.  Set while a stopped search returns and around output the driver must
// write without interruption; cleared at the end of every command's dispatch.
extern std::atomic<bool> input_suspended;
// No search since the last new_game; the position command then also clears the gain table.
extern std::atomic<bool> new_game_pending;

}  // namespace shell
