/*
 * Defines the flags through which the command loop, go command and search driver coordinate, all
 * starting clear because no search is running yet.
 */
#include "shell/control_flags.h"

namespace shell {

std::atomic<bool> search_running{false};
std::atomic<bool> perft_running{false};
std::atomic<bool> stop_requested{false};
std::atomic<bool> pondering{false};
std::atomic<bool> infinite_search{false};
std::atomic<bool> ponderhit_received{false};
std::atomic<bool> recheck_time{false};
std::atomic<bool> input_suspended{false};
std::atomic<bool> new_game_pending{false};

int64_t search_start_us = 0;

}  // namespace shell
