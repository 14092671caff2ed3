// nnue/accumulator_stack.cpp: the per-thread stacks and the choice between a valid entry,
// an update from the position before and a refresh.
#include "nnue/accumulator_stack.h"

#include <atomic>
#include <cstring>

#include "board/tables.h"

namespace nnue {

using namespace board;

namespace {

struct ThreadStack {
  Accumulator entries[STATE_STACK_SIZE];
  AccumulatorCounts counts;
};

// Zero until used: the pages of the entries a thread never reaches are never touched.
ThreadStack stacks[MAX_THREADS];

bool belongs_to(const Accumulator& acc, uint64_t key, uint32_t network_id) {
  return acc.key == key && acc.network_id == network_id;
}

void tag(Accumulator& acc, uint64_t key, uint32_t network_id) {
  acc.key = key;
  acc.network_id = network_id;
}

// child is the null move's position after parent: the same pieces, the other side to move,
// an en-passant square lapsed.  Told apart from a position set up with move 0 above an
// unrelated one by the keys alone.
bool is_null_move_child(const PositionState& parent, const PositionState& child) {
  const uint64_t lapsed = parent.ep_square ? zobrist_ep[parent.ep_square & 7] : 0;
  return child.move == 0 && (parent.key ^ zobrist_side ^ lapsed) == child.key;
}

}  // namespace

const Accumulator& current_accumulator(const Network& net, uint32_t network_id, const Position& p) {
  ThreadStack& stack = stacks[p.thread_index];
  const PositionState& st = *p.state;
  const int64_t slot = p.state - p.state_stack;
  Accumulator& acc = stack.entries[slot];
  if (belongs_to(acc, st.key, network_id)) {
    ++stack.counts.valid;
    return acc;
  }

  // The position before, when the entry below holds a real one.
  const PositionState* parent = slot > 0 && p.state[-1].key != 0 ? &p.state[-1] : nullptr;
  Accumulator* parent_acc = parent ? &stack.entries[slot - 1] : nullptr;
  const bool parent_valid = parent && belongs_to(*parent_acc, parent->key, network_id);

  if (st.move == 0) {
    if (parent_valid && is_null_move_child(*parent, st)) {
      std::memcpy(acc.values, parent_acc->values, sizeof acc.values);
      ++stack.counts.incremental;
      ++stack.counts.null_moves;
    } else {
      refresh(net, p, acc);
      ++stack.counts.refreshes;
    }
    tag(acc, st.key, network_id);
    return acc;
  }

  // A null move's position is never evaluated by the search: its entry is the one before it.
  bool parent_ready = parent_valid;
  if (!parent_ready && parent && parent->move == 0 && slot > 1 && p.state[-2].key != 0 &&
      is_null_move_child(p.state[-2], *parent) && belongs_to(stack.entries[slot - 2], p.state[-2].key, network_id)) {
    std::memcpy(parent_acc->values, stack.entries[slot - 2].values, sizeof parent_acc->values);
    tag(*parent_acc, parent->key, network_id);
    ++stack.counts.null_moves;
    parent_ready = true;
  }

  const MoveChange change = last_move_change(p);
  if (parent_ready) {
    apply_change(net, change, Direction::FORWARDS, *parent_acc, acc);
    ++stack.counts.incremental;
  } else {
    refresh(net, p, acc);
    ++stack.counts.refreshes;
    // The position before is most likely the parent of the siblings still to come (a
    // helper's split point, a node whose own evaluation skipped the network): derived back
    // now, they find it valid.
    if (parent) {
      apply_change(net, change, Direction::BACKWARDS, acc, *parent_acc);
      tag(*parent_acc, parent->key, network_id);
      ++stack.counts.backfills;
    }
  }
  tag(acc, st.key, network_id);
  return acc;
}

bool verify_against_refresh = false;

namespace {
std::atomic<uint64_t> mismatches{0};

void verify(const Network& net, const Position& p, const Accumulator& acc) {
  Accumulator fresh;
  refresh(net, p, fresh);
  if (std::memcmp(fresh.values, acc.values, sizeof fresh.values) != 0) mismatches.fetch_add(1);
}
}  // namespace

uint64_t refresh_mismatches() { return mismatches.load(); }

int stacked_score(const Network& net, uint32_t network_id, const Position& p) {
  const Accumulator& acc = current_accumulator(net, network_id, p);
  if (verify_against_refresh) [[unlikely]] verify(net, p, acc);
  return output(net, acc, side_to_move(p));
}

AccumulatorCounts counts_of_thread(int thread) { return stacks[thread].counts; }

AccumulatorCounts total_counts() {
  AccumulatorCounts total;
  for (const ThreadStack& s : stacks) {
    total.valid += s.counts.valid;
    total.incremental += s.counts.incremental;
    total.null_moves += s.counts.null_moves;
    total.refreshes += s.counts.refreshes;
    total.backfills += s.counts.backfills;
  }
  return total;
}

void reset_counts() {
  for (ThreadStack& s : stacks) s.counts = AccumulatorCounts{};
}

}  // namespace nnue
