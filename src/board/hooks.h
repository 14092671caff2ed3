// The narrow hooks through which the board calls up into higher subsystems.  Each is
// installed at start-up by the subsystem that owns the behaviour.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace board {

// Counts White's moves made on thread 0; every 4096th calls node_poll_hook.
extern uint64_t node_poll_counter;
// Called from White's make-move on thread 0 every 4096 moves (the search's poll).  It may
// leave by throwing the search's stop exception.  Default: does nothing.
extern void (*node_poll_hook)(Position&);

// Called by setup_position where the position is first evaluated; it must fill the attack
// fields of the current state.  Default: compute_attacks.  The evaluation installs evaluate.
extern void (*setup_evaluate_hook)(Position&);

}  // namespace board
