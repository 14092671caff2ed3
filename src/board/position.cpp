#include "board/position.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "board/attacks.h"
#include "board/history.h"
#include "board/hooks.h"

namespace board {

uint16_t history[MAX_THREADS][16][64];
alignas(io::ZEROED_PAGE) int16_t max_gain[MAX_THREADS][16][4096];

void reset_history() {
  for (auto& thread : history)
    for (auto& piece : thread)
      for (auto& value : piece) value = 2048;
}

void reset_max_gain() { io::clear_zeroed(max_gain, sizeof max_gain); }

PollCounter node_poll_counter;
uint64_t node_poll_mask = 4095;
namespace {
void no_poll(Position&) {}
}  // namespace
void (*node_poll_hook)(Position&) = no_poll;
void (*helper_poll_hook)(Position&) = no_poll;
void (*setup_evaluate_hook)(Position&) = compute_attacks;

PositionState* allocate_state_stack() {
  auto* stack = static_cast<PositionState*>(std::calloc(STATE_STACK_SIZE, sizeof(PositionState)));
  if (!stack) throw std::bad_alloc();
  return stack;
}

void attach_state_stack(Position& p, PositionState* stack) {
  std::memset(stack, 0, STATE_STACK_SIZE * sizeof(PositionState));
  p.state_stack = stack;
  p.state = stack + 1;
  p.key_count = 0;
}

}  // namespace board
