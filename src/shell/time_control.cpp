#include "shell/time_control.h"

#include <algorithm>

namespace shell {

namespace {
// No limit is ever shorter than a millisecond.
constexpr int64_t FLOOR_US = 1000;
constexpr int64_t ONE_SECOND_US = 1000000;
constexpr int64_t MAX_CLOCK_US = int64_t(1) << 50;
// Time kept back from a short clock for everything around the search itself.
constexpr int64_t OVERHEAD_RESERVE_US = 25000;
}  // namespace

search::TimePlan compute_time_budget(int64_t clock_us, int moves_to_go, int64_t increment, bool ponder,
                                     int64_t overhead_us) {
  // A clock beyond thirty years is as good as thirty years, and keeps t * m in range.  The
  // plan sees only what is left once the overhead is paid.
  const int64_t t =
      std::max<int64_t>(std::clamp<int64_t>(clock_us, 0, MAX_CLOCK_US) - overhead_us, 0);
  int64_t hard, base;
  if (moves_to_go > 0) {
    const int64_t m = std::min(moves_to_go, MAX_PLANNED_MOVES);
    // Spend more of the clock per move the fewer moves remain, with a reserve of a tenth
    // of the clock (at most a second), and one more such reserve before the time control.
    hard = t * m / (4 * m - 3) - std::min(t / 10, ONE_SECOND_US);
    if (m == 1) hard -= std::min(hard / 10, ONE_SECOND_US);
    hard = std::max(hard, FLOOR_US);
    base = t / m + increment;
  } else {
    hard = std::max(t / 4 - 10000, FLOOR_US);
    base = hard / 11 + increment;
  }
  // Whatever the formula gives, a few milliseconds of a short clock stay unplanned: reading
  // the command, setting up the root and writing bestmove take time of their own.
  hard = std::max(std::min(hard, t - std::min(t / 2, OVERHEAD_RESERVE_US)), FLOOR_US);
  const int64_t target = std::max(std::min(base, hard), FLOOR_US);
  return {hard, target, target * 3 / 4, ponder ? target / 3 : target / 4};
}

int plan_horizon(int moves_to_go) {
  return moves_to_go > 0 ? std::min(moves_to_go, MAX_PLANNED_MOVES) : MAX_PLANNED_MOVES;
}

}  // namespace shell
