#include "shell/time_control.h"

#include <algorithm>

#include "search/driver_state.h"
#include "shell/control_flags.h"
#include "shell/options.h"

namespace shell {

int depth_limit = NO_DEPTH_LIMIT;
int64_t hard_limit_us = UNLIMITED_US;
int64_t soft_limit_us = UNLIMITED_US;
int64_t three_quarter_limit_us = UNLIMITED_US;
int64_t easy_move_limit_us = UNLIMITED_US;
int64_t increment_us = 0;
int64_t last_info_us = 0;
uint64_t node_limit = 0;
int mate_limit = 0;

namespace {
// No limit is ever shorter than a millisecond.
constexpr int64_t FLOOR_US = 1000;
constexpr int64_t ONE_SECOND_US = 1000000;
// With a fixed number of moves to go, never plan for more than this many.
constexpr int MAX_PLANNED_MOVES = 25;
constexpr int64_t MAX_CLOCK_US = int64_t(1) << 50;
// Time kept back from a short clock for everything around the search itself.
constexpr int64_t OVERHEAD_RESERVE_US = 25000;
}  // namespace

TimeBudget compute_time_budget(int64_t clock_us, int moves_to_go, int64_t increment, bool ponder,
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

void allocate_time(int64_t clock_us, int moves_to_go, int64_t unseen_delay_us) {
  const int64_t overhead_us = std::max(int64_t(move_overhead_ms) * 1000, unseen_delay_us);
  const TimeBudget b =
      compute_time_budget(clock_us, moves_to_go, increment_us, search::ponder_option, overhead_us);
  hard_limit_us = b.hard_us;
  soft_limit_us = b.soft_us;
  three_quarter_limit_us = b.three_quarter_us;
  easy_move_limit_us = b.easy_move_us;
}

void publish_hard_deadline() {
  const bool unlimited = pondering || infinite_search || hard_limit_us >= UNLIMITED_US;
  search::hard_deadline_us = unlimited ? search::NO_DEADLINE : search_start_us + hard_limit_us;
}

bool search_has_limit() {
  return depth_limit != NO_DEPTH_LIMIT || node_limit != 0 || mate_limit != 0 ||
         hard_limit_us != UNLIMITED_US;
}

void extend_hard_limit_at_ponderhit(int64_t elapsed_us) { hard_limit_us += elapsed_us; }

}  // namespace shell
