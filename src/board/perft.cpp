// board/perft.cpp: leaf counts of the legal move tree with the engine's own generators,
// make/unmake and legality test.
#include "board/perft.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/tables.h"

namespace board {

namespace {

// Asks the caller's keep-going test every POLL_INTERVAL interior moves; once it has said no,
// every node returns what it has counted so far.
class Poller {
 public:
  explicit Poller(PerftKeepGoing keep_going) : keep_going_(keep_going) {}
  bool stopped() {
    if (keep_going_ && (++moves_ & (POLL_INTERVAL - 1)) == 0 && !keep_going_())
      keep_going_ = nullptr, stopped_ = true;
    return stopped_;
  }
  bool was_stopped() const { return stopped_; }

 private:
  static constexpr uint32_t POLL_INTERVAL = 4096;
  PerftKeepGoing keep_going_;
  uint32_t moves_ = 0;
  bool stopped_ = false;
};

// The position's attack information is valid and the side to move is Us.
template <Color Us, PerftLeaves Leaves>
uint64_t perft_node(Position& p, int depth, Poller& poller) {
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all<Us>(p, list);
  if constexpr (Leaves == PerftLeaves::Counted)
    if (depth == 1) return count_legal_moves<Us>(p, list, end);
  uint64_t n = 0;
  for (const ScoredMove* e = list; e != end && !poller.stopped(); ++e) {
    const Move m = Move(*e & MOVE_MASK);
    make_move<Us>(p, m);
    compute_attacks(p);
    if (!own_king_attacked<Us>(p))
      n += depth == 1 ? 1 : perft_node<~Us, Leaves>(p, depth - 1, poller);
    unmake_move<Us>(p, m);
  }
  return n;
}

// Depth limited to the room left on the state stack and in the key history.
int usable_depth(const Position& p, int depth) {
  const int room = int(STATE_STACK_SIZE - 1 - (p.state - p.state_stack));
  const int key_room = int(KEY_HISTORY_SIZE - 1 - p.key_count);
  return std::min(depth, std::min(room, key_room));
}

uint64_t count_tree(Position& p, int depth, PerftLeaves leaves, Poller& poller) {
  depth = usable_depth(p, depth);
  if (depth <= 0) return 1;
  compute_attacks(p);
  if (leaves == PerftLeaves::Counted)
    return p.white_to_move ? perft_node<WHITE, PerftLeaves::Counted>(p, depth, poller)
                           : perft_node<BLACK, PerftLeaves::Counted>(p, depth, poller);
  return p.white_to_move ? perft_node<WHITE, PerftLeaves::Made>(p, depth, poller)
                         : perft_node<BLACK, PerftLeaves::Made>(p, depth, poller);
}

}  // namespace

uint64_t perft(Position& p, int depth, PerftLeaves leaves) {
  Poller never_stopped(nullptr);
  return count_tree(p, depth, leaves, never_stopped);
}

std::vector<std::pair<Move, uint64_t>> perft_divide(Position& p, int depth, PerftLeaves leaves) {
  return perft_divide_while(p, depth, nullptr, leaves).counts;
}

PerftDivision perft_divide_while(Position& p, int depth, PerftKeepGoing keep_going,
                                 PerftLeaves leaves) {
  PerftDivision division;
  depth = usable_depth(p, depth);
  if (depth <= 0) return division;
  Poller poller(keep_going);
  for (const Move m : legal_moves(p)) {
    if (poller.was_stopped()) break;
    make_move_uncounted(p, m);
    division.counts.emplace_back(m, count_tree(p, depth - 1, leaves, poller));
    unmake_move_by_side(p, m);
  }
  division.partial = poller.was_stopped();
  return division;
}

}  // namespace board
