/*
 * Allocates a position's state stack and attaches it, zeroed and rewound.
 */
#include "board/position.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace board {

PositionState* allocate_state_stack() {
  auto* stack = static_cast<PositionState*>(std::calloc(STATE_STACK_SIZE, sizeof(PositionState)));
  if (!stack) throw std::bad_alloc();
  return stack;
}

void attach_state_stack(Position& p, PositionState* stack) {
  std::memset(stack, 0, STATE_STACK_SIZE * sizeof(PositionState));
  p.state_stack = stack;
  // Starting at entry 1 leaves a zeroed entry below the current one.
  p.state = stack + 1;
  p.key_count = 0;
}

}  // namespace board
