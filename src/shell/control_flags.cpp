/*
 * Holds the flags through which command dispatch, perft and new-game set-up signal each other.
 */
#include "shell/control_flags.h"

namespace shell {

std::atomic<bool> perft_running{false};
std::atomic<bool> stop_requested{false};
std::atomic<bool> input_suspended{false};
std::atomic<bool> new_game_pending{false};

}  // namespace shell
