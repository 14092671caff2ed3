#include "shell/clock_delay.h"

#include <algorithm>

namespace shell {

namespace {

// The delays of this many of the engine's last moves count: enough to remember a loaded
// stretch, few enough to let an idle machine be trusted again soon.
constexpr int REMEMBERED_MOVES = 8;
// A larger delay is not believed: the front end paused the clock, or added time.
constexpr int64_t MAX_BELIEVED_DELAY_US = 1000000;

struct ClockSearch {
  bool pending = false;  // noted and not yet learnt from
  bool answered = false;
  uint64_t root_key = 0;
  int64_t clock_us = 0;
  int64_t increment_us = 0;
  int moves_to_go = 0;
  int64_t elapsed_us = 0;
  int64_t hard_limit_us = 0;
};

ClockSearch last;
int64_t delays[REMEMBERED_MOVES] = {};
int next_delay = 0;

}  // namespace

void note_clock_search(uint64_t root_key, int64_t clock_us, int64_t increment_us, int moves_to_go) {
  last = {true, false, root_key, clock_us, increment_us, moves_to_go, 0, 0};
}

void forget_clock_search() { last.pending = false; }

void note_bestmove_written(int64_t elapsed_us, int64_t hard_limit_us) {
  if (!last.pending) return;
  last.answered = true;
  last.elapsed_us = elapsed_us;
  last.hard_limit_us = hard_limit_us;
}

int64_t unseen_delay_us(uint64_t key_two_plies_back, int64_t clock_us) {
  // With one move to go the clock was topped up at the time control: the difference tells
  // nothing about the move.
  if (last.pending && last.answered && last.root_key == key_two_plies_back && last.moves_to_go != 1) {
    const int64_t cost = last.clock_us + last.increment_us - clock_us;
    const int64_t late = std::max<int64_t>(last.elapsed_us - last.hard_limit_us, 0);
    const int64_t delay = cost - last.elapsed_us + late;
    if (delay <= MAX_BELIEVED_DELAY_US && cost <= last.clock_us) {
      delays[next_delay] = std::max<int64_t>(delay, 0);
      next_delay = (next_delay + 1) % REMEMBERED_MOVES;
    }
  }
  last.pending = false;
  return *std::max_element(delays, delays + REMEMBERED_MOVES);
}

void reset_clock_delays() {
  last = {};
  std::fill(delays, delays + REMEMBERED_MOVES, 0);
  next_delay = 0;
}

}  // namespace shell
