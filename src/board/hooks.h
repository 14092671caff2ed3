// The narrow hook through which the board calls up into a higher subsystem, installed at
// start-up by the subsystem that owns the behaviour.
#pragma once

#include "board/position.h"

namespace board {

// Called by setup_position where the position is first evaluated; it must fill the attack
// fields of the current state.  Default: compute_attacks.  The evaluation installs evaluate.
extern void (*setup_evaluate_hook)(Position&);

}  // namespace board
