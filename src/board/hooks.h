// The narrow hooks through which the board calls up into higher subsystems.  Each is
// installed at start-up by the subsystem that owns the behaviour.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace board {

// Counts White's counted moves (make_move.h) on thread 0; whenever its bits under
// node_poll_mask are all zero (every 4096th move by default) the move calls node_poll_hook.
// On a cache line of its own: thread 0 writes it at every White move, and data sharing its
// line (it once shared one with an evaluation table) would be taken from the other threads'
// caches at every write.
struct alignas(64) PollCounter {
  uint64_t count = 0;
};
extern PollCounter node_poll_counter;
// 4095 normally; a search with little time polls more often so that it never oversteps a
// short clock by more than a fraction of a millisecond.
extern uint64_t node_poll_mask;
// Called from White's counted moves on thread 0 at the poll interval (the search's poll).
// It may leave by throwing the search's stop exception.  Default: does nothing.
extern void (*node_poll_hook)(Position&);

// Every other search thread calls helper_poll_hook from White's counted moves when its node
// count is a multiple of HELPER_POLL_INTERVAL, about every 500 of its moves: the parallel
// search's check of the time limit, which must hold even while thread 0 waits for a
// processor.  It never leaves by an exception.  Default: does nothing.
constexpr uint64_t HELPER_POLL_INTERVAL = 256;
extern void (*helper_poll_hook)(Position&);

// Called by setup_position where the position is first evaluated; it must fill the attack
// fields of the current state.  Default: compute_attacks.  The evaluation installs evaluate.
extern void (*setup_evaluate_hook)(Position&);

}  // namespace board
