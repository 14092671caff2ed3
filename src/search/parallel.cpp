// Thread bookkeeping of the parallel search: the helper threads and their idle loop, the
// work slots and the split-point pool, splitting a node, and stopping.
//
// Every thread waits at one of two places.  Between searches a helper waits on its start
// event.  During a search every thread with nothing to do sits in wait_for_work: helpers
// with a parent that never finishes, a splitting thread with its own split node, whose
// helpers it waits for while it serves split points below that node.  A thread is available
// for a split when its thread_work entry is empty and, if it waits for a split node of its
// own, the splitting node lies below that one (available_to).
#include "search/parallel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "io/output.h"
#include "io/processors.h"
#include "search/driver_state.h"
#include "search/split_point.h"
#include "search/search_control.h"

namespace search {

using board::Position;

board::Position thread_positions[board::MAX_THREADS * SLOTS_PER_THREAD];
// On a line of its own: every null-window node reads it, and waiting threads change it.
alignas(64) std::atomic<int> idle_threads{0};

namespace {

using Clock = std::chrono::steady_clock;

// An auto-reset event: a signal lets exactly one wait through, and a signal that finds no
// waiter is kept for the next wait.  Waiters always re-test what they wait for, so an extra
// signal costs one round of the loop.
//
// A wait may first spin on the signal for a while before it sleeps.  During a search an
// idle thread's next job usually comes within a few hundred microseconds, and waking a
// sleeping thread costs tens of microseconds each time (more on a virtual machine, whose
// host must first wake the idle processor); spinning through the short waits and sleeping
// through the long ones keeps both costs small.
class alignas(64) AutoResetEvent {
 public:
  void signal() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      signalled_.store(true, std::memory_order_release);
    }
    condition_.notify_one();
  }
  // Spins for up to `spin`, then sleeps.
  void wait(Clock::duration spin) { wait_until(Clock::time_point::max(), spin); }
  // False when the deadline passed without a signal.  The spin ends at the deadline at the
  // latest.
  bool wait_until(Clock::time_point deadline, Clock::duration spin) {
    if (spin > Clock::duration::zero()) {
      // Yielding between short bursts of polling gives the processor to any other thread
      // that wants it, should there be more threads than processors.
      const Clock::time_point spin_end = std::min(deadline, Clock::now() + spin);
      while (!signalled() && Clock::now() < spin_end) {
        for (int i = 0; i < 32 && !signalled(); ++i) pause();
        std::this_thread::yield();
      }
    }
    std::unique_lock<std::mutex> hold(mutex_);
    const auto is_signalled = [this] { return signalled(); };
    if (deadline == Clock::time_point::max())
      condition_.wait(hold, is_signalled);
    else if (!condition_.wait_until(hold, deadline, is_signalled))
      return false;
    signalled_.store(false, std::memory_order_relaxed);
    return true;
  }

 private:
  bool signalled() const { return signalled_.load(std::memory_order_acquire); }
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  // Written under mutex_; read without it by a spinning waiter.
  std::atomic<bool> signalled_{false};
};

// How long an idle thread spins before it sleeps, during a search.  Between searches the
// helpers sleep at once, and so do they during a search on more threads than the process
// has processors: a spinning thread would take the processor from one with work, thread 0
// among them, whose poll keeps the clock.
constexpr Clock::duration IDLE_SPIN = std::chrono::microseconds(1000);

// A parent whose helper count never reaches 0: an idle helper waits under it until work
// or an exit request arrives.
constexpr int IDLE_PARENT_HELPERS = 123;

// While thread 0 waits for its helpers it still polls (time limits, stop, isready) at
// about the rate its own moves would.
constexpr Clock::duration MAIN_THREAD_POLL_INTERVAL = std::chrono::microseconds(1000);

// Everything shared by the threads.  Allocated once and never freed: helper threads wait on
// these locks and events until the process ends, so nothing here may be destroyed at exit.
struct ParallelState {
  std::mutex search_lock;
  WorkSlot slots[board::MAX_THREADS * SLOTS_PER_THREAD];
  SplitPoint split_points[SPLIT_POINT_COUNT];
  WorkSlot idle_parent;

  // Under search_lock.
  WorkSlot* thread_work[board::MAX_THREADS];  // the copy a thread is to work on; empty: available
  bool counted_idle[board::MAX_THREADS];      // the thread is one of idle_threads
  WorkSlot* waiting_under[board::MAX_THREADS];  // the split node a thread waits for, or idle_parent
  bool exit_requested[board::MAX_THREADS];
  bool helpers_stopping = false;  // the search is ending: no new split point may open
  // Threads of the current search; written between searches only.
  std::atomic<int> thread_count{1};
  // IDLE_SPIN, or none when the search has more threads than processors; written between
  // searches only.
  Clock::duration idle_spin = IDLE_SPIN;

  // Helper threads taking part in the search, plus thread 0.
  std::atomic<int> running_threads{1};
  std::atomic<int> started_threads{1};
  bool threads_created = false;  // main thread only

  AutoResetEvent wake_event[board::MAX_THREADS];
  AutoResetEvent start_event[board::MAX_THREADS];

  std::atomic<uint64_t> splits{0};
  std::atomic<uint64_t> cutoffs{0};
  // Per thread, written by that thread only.
  struct alignas(64) IdleTime {
    std::atomic<uint64_t> nanoseconds{0};
  } idle_time[board::MAX_THREADS];
};

ParallelState* pool = nullptr;

WorkSlot& slot(int thread, int index) { return pool->slots[thread * SLOTS_PER_THREAD + index]; }

// The work slot of a position record; nullptr for a record outside the slots.
WorkSlot* slot_of(const Position& p) {
  const auto at = reinterpret_cast<uintptr_t>(&p);
  const auto first = reinterpret_cast<uintptr_t>(&thread_positions[0]);
  const auto end =
      reinterpret_cast<uintptr_t>(&thread_positions[board::MAX_THREADS * SLOTS_PER_THREAD]);
  if (at < first || at >= end) return nullptr;
  return &pool->slots[(at - first) / sizeof(Position)];
}

// What a thread needs of a node to search on from it: the board, the node's state and the
// one before it (the reversal test and the evaluation look one state back), and the keys
// of the line for the repetition test.  Deeper states are never read.
void copy_split_node(const Position& from, Position& to, int thread) {
  std::memcpy(to.board, from.board, board::POSITION_BOARD_PART);
  to.state_stack[0] = from.state[-1];
  to.state_stack[1] = *from.state;
  to.state = to.state_stack + 1;
  std::memcpy(to.key_history, from.key_history, sizeof(uint64_t) * (from.key_count + 1));
  to.key_count = from.key_count;
  to.thread_index = uint64_t(thread);
  to.stop.store(false, std::memory_order_relaxed);
}

// A free slot of the thread, or nullptr.  Under search_lock.
WorkSlot* free_slot(int thread) {
  for (int s = 0; s < SLOTS_PER_THREAD; ++s)
    if (!slot(thread, s).in_use) return &slot(thread, s);
  return nullptr;
}

SplitPoint* free_split_point() {
  for (SplitPoint& sp : pool->split_points)
    if (!sp.in_use) return &sp;
  return nullptr;
}

void stop_every_slot() {
  for (Position& p : thread_positions) p.stop.store(true, std::memory_order_relaxed);
}

// idle_threads counts the threads waiting with no work handed to them yet: a thread given a
// copy leaves the count at once, not when it wakes up.  Otherwise the nodes that look at the
// count in between would try to split for threads already taken, and a node that tried in
// vain does not try again.  Under search_lock.
void count_as_idle(int thread) {
  if (pool->counted_idle[thread]) return;
  pool->counted_idle[thread] = true;
  idle_threads.fetch_add(1, std::memory_order_relaxed);
}
void count_as_busy(int thread) {
  if (!pool->counted_idle[thread]) return;
  pool->counted_idle[thread] = false;
  idle_threads.fetch_sub(1, std::memory_order_relaxed);
}

// Whether thread j may take a copy of the node in slot n: it waits with nothing to do, and
// either it is a free helper or the node lies below the split node it waits for.  A thread
// that waits for its own split node must not go off into another part of the tree: its
// node would have to wait for that work to end, and with it the nodes above.  (Measured at
// 8 threads, 16 plies: without this rule, split nodes waited about a tenth of the main
// thread's time for their owner to come back from elsewhere.)  Under search_lock.
bool available_to(int j, const WorkSlot& n) {
  if (pool->thread_work[j]) return false;
  const WorkSlot* under = pool->waiting_under[j];
  return under == &pool->idle_parent || lies_below(n, *under);
}

// Adds the time since `since` to thread me's idle total (benchmarks report it).
void count_idle_time(int me, Clock::time_point since) {
  std::atomic<uint64_t>& total = pool->idle_time[me].nanoseconds;
  const auto idle = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since);
  total.store(total.load(std::memory_order_relaxed) + uint64_t(idle.count()),
              std::memory_order_relaxed);
}

// Thread `me` is done with the copy q (searched, or given up before it started): the copy's
// parent has one helper less, and its thread learns when the last one is gone.  Under
// search_lock.
void leave_split(WorkSlot& q, int me) {
  WorkSlot& parent = *q.parent;
  parent.children[me] = nullptr;
  if (--parent.helpers == 0) pool->wake_event[parent.owner].signal();
  pool->thread_work[me] = nullptr;
  q.in_use = false;
}

// Work handed to the thread that it will not start now.  Under search_lock.
void release_unstarted_work(int me) {
  if (WorkSlot* q = pool->thread_work[me]) leave_split(*q, me);
  pool->thread_work[me] = nullptr;
}

// The idle loop of thread `me` under `parent`: searches every copy handed to it and returns
// once the parent's helpers are all done (with the thread marked busy on the parent
// again), or, waiting under the idle parent, once the thread is told to exit.  A thread
// waiting for the copies of its own split node waits for them also when the search is
// stopped: they are stopped too and come back at once, and the node's picker must outlive
// them.
void wait_for_work(WorkSlot& parent, int me) {
  std::unique_lock<std::mutex> hold(pool->search_lock);
  // Every way out of here holds the lock, so the guard puts the outer wait back under it.
  struct WaitUnder {
    WorkSlot*& entry;
    WorkSlot* outer;
    ~WaitUnder() { entry = outer; }
  } wait_under{pool->waiting_under[me], pool->waiting_under[me]};
  pool->waiting_under[me] = &parent;
  const Clock::duration spin = pool->idle_spin;
  const bool idle = &parent == &pool->idle_parent;
  const auto exit_now = [&] { return idle && pool->exit_requested[me]; };
  // Thread 0 polls at its interval however often it is woken meanwhile: a wake-up that
  // brings no work for it (a copy finished, say) must not put the next poll off.
  Clock::time_point next_poll = Clock::now() + MAIN_THREAD_POLL_INTERVAL;
  for (;;) {
    if (!pool->thread_work[me]) count_as_idle(me);
    while (!pool->thread_work[me] && parent.helpers != 0 && !exit_now()) {
      hold.unlock();
      // Only the waits count as idle time, and the clock is read outside the lock.
      const Clock::time_point waited_from = Clock::now();
      bool poll_due = false;
      if (me != 0) {
        pool->wake_event[me].wait(spin);
      } else {
        pool->wake_event[0].wait_until(next_poll, spin);
        const Clock::time_point now = Clock::now();
        poll_due = now >= next_poll;
        if (poll_due) next_poll = now + MAIN_THREAD_POLL_INTERVAL;
      }
      count_idle_time(me, waited_from);
      if (poll_due) poll_search(*parent.position);
      hold.lock();
    }
    count_as_busy(me);

    if (exit_now()) {
      release_unstarted_work(me);
      return;
    }
    WorkSlot* q = pool->thread_work[me];
    if (!q) {
      pool->thread_work[me] = &parent;
      return;
    }
    hold.unlock();
    search_at_split(*q);
    hold.lock();
    leave_split(*q, me);
  }
}

// Helper thread i: created once, it takes part in every search that starts it and leaves
// each one through the resume point here.
void helper_main(int i) {
  pool->started_threads.fetch_add(1);
  while (pool->started_threads.load() < board::MAX_THREADS) std::this_thread::yield();
  for (;;) {
    pool->start_event[i].wait(Clock::duration::zero());
    {
      std::lock_guard<std::mutex> hold(pool->search_lock);
      pool->running_threads.fetch_add(1);
      pool->exit_requested[i] = false;
    }
    wait_for_work(pool->idle_parent, i);  // the search is over for this thread
    std::lock_guard<std::mutex> hold(pool->search_lock);
    pool->running_threads.fetch_sub(1);
  }
}

}  // namespace

std::mutex& search_lock() { return pool->search_lock; }

void close_search() {
  if (!pool) return;
  std::lock_guard<std::mutex> hold(pool->search_lock);
  pool->helpers_stopping = true;
  stop_every_slot();
}

bool lies_below(const WorkSlot& slot, const WorkSlot& node) {
  for (const WorkSlot* s = &slot; s; s = s->parent)
    if (s == &node) return true;
  return false;
}

void stop_position(WorkSlot& s) {
  s.position->stop.store(true, std::memory_order_relaxed);
  for (WorkSlot* child : s.children)
    if (child) stop_position(*child);
}

void init_parallel() {
  if (pool) return;
  pool = new ParallelState;
  for (int t = 0; t < board::MAX_THREADS; ++t) {
    for (int s = 0; s < SLOTS_PER_THREAD; ++s) {
      Position& p = thread_positions[t * SLOTS_PER_THREAD + s];
      // Thread 0's slot 0 may have been given its stack by the driver already.
      if (!p.state_stack) board::attach_state_stack(p, board::allocate_state_stack());
      p.thread_index = uint64_t(t);
      WorkSlot& w = slot(t, s);
      w.position = &p;
      w.owner = t;
    }
  }
  pool->idle_parent.helpers = IDLE_PARENT_HELPERS;
  pool->idle_parent.owner = 0;
}

void create_helper_threads() {
  init_parallel();
  if (pool->threads_created) return;
  for (int i = 1; i < board::MAX_THREADS; ++i) std::thread(helper_main, i).detach();
  while (pool->started_threads.load() < board::MAX_THREADS) std::this_thread::yield();
  pool->threads_created = true;
}

Position& start_helpers(Position& root, int threads) {
  init_parallel();
  threads = std::clamp(threads, 1, board::MAX_THREADS);
  WorkSlot& main_slot = slot(0, 0);
  Position& main = *main_slot.position;
  if (&root != &main) {
    // A new root: nothing above it may keep killers or moves of an unrelated search.
    std::memset(static_cast<void*>(main.state_stack), 0,
                board::STATE_STACK_SIZE * sizeof(board::PositionState));
    copy_split_node(root, main, 0);
  }
  {
    std::lock_guard<std::mutex> hold(pool->search_lock);
    idle_threads.store(0, std::memory_order_relaxed);
    for (WorkSlot& w : pool->slots) {
      w.position->nodes.set(0);
      // The root's probes counted since the search began (a tablebase settlement of the root
      // that left the choice to the search) stay counted.
      if (w.position != &root) w.position->tb_hits.set(0);
      w.in_use = false;
      w.helpers = 0;
      w.parent = nullptr;
      w.split_point = nullptr;
      for (WorkSlot*& child : w.children) child = nullptr;
    }
    for (SplitPoint& sp : pool->split_points) sp.in_use = false;
    for (int t = 0; t < board::MAX_THREADS; ++t) {
      pool->thread_work[t] = nullptr;
      pool->exit_requested[t] = false;
      pool->counted_idle[t] = false;
      pool->waiting_under[t] = &pool->idle_parent;
    }
    pool->helpers_stopping = false;
    pool->thread_count.store(threads, std::memory_order_relaxed);
    pool->idle_spin = threads <= io::usable_processors() ? IDLE_SPIN : Clock::duration::zero();
    main.stop.store(false, std::memory_order_relaxed);
    main.thread_index = 0;
    main_slot.in_use = true;
    pool->thread_work[0] = &main_slot;
  }
  if (threads > 1) {
    create_helper_threads();
    for (int i = 1; i < threads; ++i) pool->start_event[i].signal();
    while (pool->running_threads.load() < threads) std::this_thread::yield();
  }
  return main;
}

void stop_helpers() {
  if (!pool) return;
  {
    std::lock_guard<std::mutex> hold(pool->search_lock);
    pool->helpers_stopping = true;
    stop_every_slot();
    for (int i = 1; i < pool->thread_count.load(std::memory_order_relaxed); ++i) {
      pool->exit_requested[i] = true;
      pool->wake_event[i].signal();
    }
  }
  while (pool->running_threads.load() > 1) std::this_thread::yield();
  std::lock_guard<std::mutex> hold(pool->search_lock);
  for (WorkSlot& w : pool->slots) w.in_use = false;
  for (SplitPoint& sp : pool->split_points) sp.in_use = false;
}

bool split_node(Position& p, const SplitMoves& moves, int depth, int beta, int alpha,
                SplitKind kind, int& result) {
  WorkSlot* n = pool ? slot_of(p) : nullptr;
  if (!n) return false;
  const int me = n->owner;
  SplitPoint* sp;
  {
    std::lock_guard<std::mutex> hold(pool->search_lock);
    if (pool->helpers_stopping || p.stop.load(std::memory_order_relaxed)) return false;
    bool available = false;
    const int threads = pool->thread_count.load(std::memory_order_relaxed);
    for (int j = 0; j < threads && !available; ++j) available = j != me && available_to(j, *n);
    if (!available) return false;
    sp = free_split_point();
    if (!sp) return false;
    {
      std::lock_guard<std::mutex> sp_hold(sp->lock);
      sp->alpha = alpha;
      sp->beta = beta;
      sp->depth = depth;
      sp->kind = kind;
      // PV nodes and the root start from alpha, the null-window nodes from below the bound.
      sp->value = kind == SPLIT_ALL || kind == SPLIT_CUT ? beta - 1 : alpha;
      sp->cutoff_move = 0;
      sp->best_move = 0;
      sp->workers = 0;
      sp->moves = moves;
      sp->cutoff.store(false, std::memory_order_relaxed);
      sp->aborted = false;
      sp->in_use = true;
    }

    // The splitting thread becomes available, so it gets a copy too: it searches that one
    // first and helps elsewhere while the others finish.
    pool->thread_work[me] = nullptr;
    int copies = 0;
    bool other_thread = false;
    for (int j = 0; j < threads && copies < MAX_SPLIT_COPIES; ++j) {
      n->children[j] = nullptr;
      if (j != me && !available_to(j, *n)) continue;
      WorkSlot* c = free_slot(j);
      if (!c) continue;
      copy_split_node(p, *c->position, j);
      c->in_use = true;
      c->parent = n;
      c->split_point = sp;
      for (WorkSlot*& child : c->children) child = nullptr;
      n->children[j] = c;
      ++copies;
      other_thread |= j != me;
    }
    // A split with no other thread would only add the bookkeeping.
    if (!other_thread) {
      for (WorkSlot*& child : n->children)
        if (child) child->in_use = false, child = nullptr;
      pool->thread_work[me] = n;
      sp->in_use = false;
      return false;
    }
    n->helpers = copies;
    for (int j = 0; j < board::MAX_THREADS; ++j) {
      if (!n->children[j]) continue;
      pool->thread_work[j] = n->children[j];
      count_as_busy(j);
      pool->wake_event[j].signal();
    }
  }
  pool->splits.fetch_add(1, std::memory_order_relaxed);

  wait_for_work(*n, me);

  std::lock_guard<std::mutex> hold(pool->search_lock);
  std::lock_guard<std::mutex> sp_hold(sp->lock);
  result = sp->value;
  if (sp->cutoff.load(std::memory_order_relaxed))
    pool->cutoffs.fetch_add(1, std::memory_order_relaxed);
  // Some move was left unfinished by a stop: the node's own line is being abandoned too
  // (or the whole search), and its callers must see that before they use the result.
  if (sp->aborted) p.stop.store(true, std::memory_order_relaxed);
  sp->in_use = false;
  return true;
}

int search_threads() { return pool ? pool->thread_count.load(std::memory_order_relaxed) : 1; }

uint64_t searched_nodes(int threads) {
  uint64_t total = 0;
  for (int i = 0; i < std::clamp(threads, 1, board::MAX_THREADS) * SLOTS_PER_THREAD; ++i)
    total += thread_positions[i].nodes.get();
  return total;
}

uint64_t tablebase_hits(int threads) {
  uint64_t total = 0;
  for (int i = 0; i < std::clamp(threads, 1, board::MAX_THREADS) * SLOTS_PER_THREAD; ++i)
    total += thread_positions[i].tb_hits.get();
  return total;
}

int deepest_ply_reached(const Position& p) {
  uint64_t deepest = p.deepest_ply.get();
  for (const Position& slot : thread_positions) deepest = std::max(deepest, slot.deepest_ply.get());
  return int(deepest);
}

int reported_seldepth(const Position& p) {
  return std::max(deepest_ply_reached(p),
                  finished_iteration_seldepth.load(std::memory_order_relaxed));
}

void reset_deepest_ply(Position& p) {
  p.deepest_ply.set(0);
  for (Position& slot : thread_positions) slot.deepest_ply.set(0);
}

SplitStatistics split_statistics() {
  if (!pool) return {0, 0, 0};
  uint64_t idle = 0;
  for (const auto& t : pool->idle_time) idle += t.nanoseconds.load(std::memory_order_relaxed);
  return {pool->splits.load(), pool->cutoffs.load(), idle};
}

bool parallel_bookkeeping_idle() {
  if (!pool) return true;
  if (pool->running_threads.load() != 1 || idle_threads.load() != 0) return false;
  std::lock_guard<std::mutex> hold(pool->search_lock);
  for (const WorkSlot& w : pool->slots)
    if (w.in_use) return false;
  for (const SplitPoint& sp : pool->split_points)
    if (sp.in_use) return false;
  return true;
}

}  // namespace search
