#include "search/search_control.h"

#include <algorithm>

#include "board/score_range.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/hooks.h"
#include "search/parallel.h"

namespace search {

PollCountdown poll_countdown[board::MAX_THREADS];
std::atomic<int64_t> hard_deadline_us{NO_DEADLINE};

namespace {

// Iterations shorter than this many plies end too fast for the time rules to matter.
constexpr int FIRST_TIMED_ITERATION = 8;

// Node entries between two polls of thread 0 at a reduced level, whatever the clock: where
// the polls fall decides the node its budget ends at, which must not depend on the clock.
constexpr int64_t LEVEL_POLL_INTERVAL = 512;

// Node entries between two polls of a helper: the deadline check, a clock read.
constexpr int64_t HELPER_POLL_INTERVAL = 512;

// Node entries between two polls of thread 0, by the hard limit: a search with little time
// polls more often, so that it never oversteps a short clock by more than a fraction of a
// millisecond; a long one reads its input every few milliseconds.
int64_t main_poll_interval(int64_t hard_us) {
  if (hard_us < 1000000) return 512;
  if (hard_us < 5000000) return 2048;
  return 8192;
}

struct Control {
  SearchLimits limits;
  int64_t start_us = 0;
  // The plan's hard limit, extended at ponderhit by the time spent pondering.
  int64_t hard_us = UNLIMITED_US;
  int64_t main_interval = 8192;
  // Judge the soft limits at the next poll (set by ponderhit, whose pondering time already
  // counts against them).  Thread 0 only.
  bool recheck_time = false;
  std::atomic<bool> running{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> ponder{false};
  std::atomic<bool> infinite{false};
};

Control control;

bool time_applies() {
  return !control.ponder.load(std::memory_order_relaxed) && !control.infinite.load(std::memory_order_relaxed);
}

void publish_deadline() {
  const bool unlimited = !time_applies() || control.hard_us >= UNLIMITED_US;
  hard_deadline_us.store(unlimited ? NO_DEADLINE : control.start_us + control.hard_us, std::memory_order_relaxed);
}

// The root's score announces a mate in at most the limit's moves for the side to move.
bool mate_found() {
  const int score = root_score;
  return score > board::MATE_TEXT_BOUND && board::moves_to_mate(score) <= control.limits.mate;
}

bool node_limit_reached() {
  return control.limits.nodes && searched_nodes(control.limits.threads) >= control.limits.nodes;
}

// The soft limits of the time plan, judged at the end of an iteration (or line).
bool soft_limits_passed(int64_t elapsed) {
  const TimePlan& plan = control.limits.time;
  if (!score_dropped && elapsed >= plan.soft_us) return true;
  if (easy_move && elapsed >= plan.easy_move_us) return true;
  return !best_move_changing && !score_dropped && elapsed >= plan.three_quarter_us;
}

// Thread 0's next countdown: its interval, and with a node limit no more node entries than
// nodes remain, so that the search ends within a few nodes of its limit.
int64_t main_countdown() {
  int64_t n = control.main_interval;
  if (control.limits.nodes) {
    const uint64_t searched = searched_nodes(control.limits.threads);
    const uint64_t remaining = searched < control.limits.nodes ? control.limits.nodes - searched : 1;
    n = std::min<int64_t>(n, int64_t(std::min<uint64_t>(remaining, uint64_t(n))));
  }
  return std::max<int64_t>(n, 1);
}

void main_poll(board::Position& p) {
  poll_countdown[0].value = main_countdown();
  if (!control.running.load(std::memory_order_relaxed) || p.stop.load(std::memory_order_relaxed)) return;
  if (node_limit_reached()) return close_search();
  if (time_applies()) {
    const int64_t elapsed = io::now_us() - control.start_us;
    if (elapsed > control.hard_us) return close_search();
    if (control.recheck_time) {
      control.recheck_time = false;
      if (soft_limits_passed(elapsed)) return close_search();
    }
  }
  controller_poll_hook(p);
}

void helper_poll(board::Position& p) {
  poll_countdown[p.thread_index].value = HELPER_POLL_INTERVAL;
  const int64_t deadline = hard_deadline_us.load(std::memory_order_relaxed);
  if (deadline != NO_DEADLINE && io::now_us() > deadline) close_search();
}

}  // namespace

void request_stop() {
  control.stop = true;
  control.ponder = false;
  control.infinite = false;
  if (control.running.load(std::memory_order_relaxed)) close_search();
}

void ponderhit() {
  if (!control.ponder) return;
  control.hard_us = std::min(control.hard_us + search_elapsed_us(), UNLIMITED_US);
  control.ponder = false;
  control.recheck_time = true;
  publish_deadline();
}

bool stop_requested() { return control.stop; }
bool pondering() { return control.ponder; }
bool infinite_search() { return control.infinite; }
bool search_is_running() { return control.running; }
int64_t search_start_us() { return control.start_us; }
int64_t search_elapsed_us() { return io::now_us() - control.start_us; }
const SearchLimits& current_limits() { return control.limits; }

void begin_search_control(const SearchLimits& limits, int64_t start_us) {
  control.limits = limits;
  control.limits.threads = limits.level.limited ? 1 : std::clamp(limits.threads, 1, board::MAX_THREADS);
  control.start_us = start_us;
  control.hard_us = limits.time.hard_us;
  control.main_interval = limits.level.limited ? LEVEL_POLL_INTERVAL : main_poll_interval(limits.time.hard_us);
  control.recheck_time = false;
  control.stop = false;
  control.ponder = limits.ponder;
  control.infinite = limits.infinite;
  publish_deadline();
}

void set_search_running(bool running) {
  // The countdowns start with the search proper, once every thread's node count is zero.
  if (running) {
    for (PollCountdown& c : poll_countdown) c.value = HELPER_POLL_INTERVAL;
    poll_countdown[0].value = main_countdown();
  }
  control.running = running;
}

bool continue_after_iteration(board::Position& p, int plies) {
  iteration_hook(p, plies);
  if (p.stop.load(std::memory_order_relaxed)) return false;
  if (plies >= control.limits.depth || node_limit_reached()) return false;
  if (control.limits.mate && mate_found()) return false;
  if (time_applies() && plies >= FIRST_TIMED_ITERATION) {
    const int64_t elapsed = io::now_us() - control.start_us;
    if (elapsed > control.hard_us || soft_limits_passed(elapsed)) return false;
  }
  controller_poll_hook(p);
  return !p.stop.load(std::memory_order_relaxed);
}

bool continue_after_line(board::Position& p, int plies) {
  if (p.stop.load(std::memory_order_relaxed)) return false;
  if (!time_applies() || plies < FIRST_TIMED_ITERATION) return true;
  return !soft_limits_passed(io::now_us() - control.start_us);
}

void poll_search(board::Position& p) {
  if (p.thread_index == 0) main_poll(p);
  else helper_poll(p);
}

}  // namespace search
