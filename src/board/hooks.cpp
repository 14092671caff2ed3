/*
 * Starts the setup hook at compute_attacks, so it is callable before anything is installed.
 */
#include "board/hooks.h"

#include "board/attacks.h"

namespace board {

void (*setup_evaluate_hook)(Position&) = compute_attacks;

}  // namespace board
