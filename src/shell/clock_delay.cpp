#include "shell/clock_delay.h"

#include <algorithm>
#include <functional>

namespace shell {

void ClockDelays::note_clock_search(uint64_t root_key, int64_t clock_us, int64_t increment_us,
                                    int moves_to_go) {
  last_ = {true, false, root_key, clock_us, increment_us, moves_to_go, 0, 0};
}

void ClockDelays::forget_clock_search() { last_.pending = false; }

void ClockDelays::note_bestmove_written(int64_t elapsed_us, int64_t hard_limit_us) {
  if (!last_.pending) return;
  last_.answered = true;
  last_.elapsed_us = elapsed_us;
  last_.hard_limit_us = hard_limit_us;
}

int64_t ClockDelays::learn(uint64_t key_two_plies_back, int64_t clock_us) {
  // With one move to go the clock was topped up at the time control: the difference tells
  // nothing about the move.
  if (last_.pending && last_.answered && last_.root_key == key_two_plies_back && last_.moves_to_go != 1) {
    const int64_t cost = last_.clock_us + last_.increment_us - clock_us;
    const int64_t late = std::max<int64_t>(last_.elapsed_us - last_.hard_limit_us, 0);
    const int64_t delay = cost - last_.elapsed_us + late;
    // A clock that grew by more than the increment was set by hand: nothing to learn.
    if (cost <= last_.clock_us) {
      delays_[next_delay_] = std::clamp<int64_t>(delay, 0, MAX_BELIEVED_DELAY_US);
      next_delay_ = (next_delay_ + 1) % REMEMBERED_MOVES;
    }
  }
  last_.pending = false;
  int64_t sorted[REMEMBERED_MOVES];
  std::copy(delays_, delays_ + REMEMBERED_MOVES, sorted);
  std::nth_element(sorted, sorted + 1, sorted + REMEMBERED_MOVES, std::greater<int64_t>());
  return sorted[1];
}

void ClockDelays::new_game() { last_.pending = false; }

void ClockDelays::reset() { *this = ClockDelays{}; }

int64_t delay_reserve_us(int64_t per_move_delay_us, int horizon, int64_t clock_us) {
  const int64_t charged = std::min<int64_t>(per_move_delay_us, MAX_BELIEVED_DELAY_US) * std::max(horizon, 1);
  return std::min(charged, std::max<int64_t>(clock_us, 0) / 8);
}

}  // namespace shell
