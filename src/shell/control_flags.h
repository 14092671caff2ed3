// The control flags of the command loop.  Only the main thread writes them (the command
// loop, the go command and the search driver, which all run on it); helper threads may read
// some of them through the search, hence atomics.
#pragma once

#include <atomic>
#include <cstdint>

namespace shell {

// A search proper is under way: a stop must leave it through the stop exception.
extern std::atomic<bool> search_running;
// A go perft count is under way: stop ends it, and commands that would change the position
// or start a search are dropped as during a search.
extern std::atomic<bool> perft_running;
// The current search is to end; set by request_stop, cleared by the go command.
extern std::atomic<bool> stop_requested;
// Searching on the opponent's time (go ponder) until ponderhit or stop.
extern std::atomic<bool> pondering;
// go infinite: the search may end only on stop.
extern std::atomic<bool> infinite_search;
// ponderhit arrived while pondering; cleared by the search driver at search start.
extern std::atomic<bool> ponderhit_received;
// Run the soft time tests at the next node poll (set by ponderhit).
extern std::atomic<bool> recheck_time;
// While set, nothing reads input: read_command_line, input_available and the search poll
// return at once.  Set while a stop unwinds the search and around output the driver must
// write without interruption; cleared at the end of every command's dispatch.
extern std::atomic<bool> input_suspended;
// No search since the last new_game; the position command then also clears the gain table.
extern std::atomic<bool> new_game_pending;

// Time origin of the current search in microseconds (io::now_us), set by the search driver.
extern int64_t search_start_us;

}  // namespace shell
