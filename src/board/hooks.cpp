/*
 * Gives each hook a working default, so moves can be made and positions set up before anything is
 * installed.
 */
#include "board/hooks.h"

#include "board/attacks.h"

namespace board {

namespace {

void no_poll(Position&) {}

}  // namespace

PollCounter node_poll_counter;
uint64_t node_poll_mask = 4095;
void (*node_poll_hook)(Position&) = no_poll;
void (*helper_poll_hook)(Position&) = no_poll;
void (*setup_evaluate_hook)(Position&) = compute_attacks;

}  // namespace board
