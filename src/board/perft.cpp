// board/perft.cpp: leaf counts of the legal move tree with the engine's own generators,
// make/unmake and legality test.
#include "board/perft.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/hooks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/tables.h"

namespace board {

namespace {

// Perft makes moves outside any search; the search's poll must not run meanwhile.
class PollPause {
 public:
  PollPause() : saved_(node_poll_hook) {
    node_poll_hook = [](Position&) {};
  }
  ~PollPause() { node_poll_hook = saved_; }
  PollPause(const PollPause&) = delete;
  PollPause& operator=(const PollPause&) = delete;

 private:
  void (*saved_)(Position&);
};

// After Us has moved: whether Us's king is attacked (the move was illegal).
template <Color Us>
inline bool own_king_attacked(const Position& p) {
  return attacks_of<~Us>(*p.state) & square_bit[king_sq_of<Us>(p)];
}

// Legal moves among the generated ones, found from the attack information of the position
// before them.  A king move is legal when its destination is not attacked (the generators
// already keep the king off the lines a checking slider attacks through it); a pinned piece
// must stay between the king and its pinner; an en-passant capture, which may uncover the
// king along the rank of both pawns, is made and tested.
template <Color Us>
uint64_t count_legal(Position& p, const ScoredMove* begin, const ScoredMove* end) {
  constexpr Color Them = ~Us;
  const PositionState& st = *p.state;
  const Square king = king_sq_of<Us>(p);
  const Bitboard danger = attacks_of<Them>(st);
  const Bitboard pinned = xray_blockers_of<Them>(st) & all_of<Us>(p);
  const uint8_t* pinner = xray_from_of<Them>(p);
  uint64_t n = 0;
  for (const ScoredMove* e = begin; e != end; ++e) {
    const Square from = move_from(*e), to = move_to(*e);
    if (from == king) {
      n += !(danger & square_bit[to]);
    } else if (is_en_passant(*e)) {
      const Move m = Move(*e & MOVE_MASK);
      make_move<Us>(p, m);
      compute_attacks(p);
      n += !own_king_attacked<Us>(p);
      unmake_move<Us>(p, m);
    } else if (pinned & square_bit[from]) {
      n += (path_to[king][pinner[from]] & square_bit[to]) != 0;
    } else {
      ++n;
    }
  }
  return n;
}

// The position's attack information is valid and the side to move is Us.
template <Color Us, PerftLeaves Leaves>
uint64_t perft_node(Position& p, int depth) {
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all<Us>(p, list);
  if constexpr (Leaves == PerftLeaves::Counted)
    if (depth == 1) return count_legal<Us>(p, list, end);
  uint64_t n = 0;
  for (const ScoredMove* e = list; e != end; ++e) {
    const Move m = Move(*e & MOVE_MASK);
    make_move<Us>(p, m);
    compute_attacks(p);
    if (!own_king_attacked<Us>(p)) n += depth == 1 ? 1 : perft_node<~Us, Leaves>(p, depth - 1);
    unmake_move<Us>(p, m);
  }
  return n;
}

template <Color Us>
uint64_t perft_from(Position& p, int depth, PerftLeaves leaves) {
  return leaves == PerftLeaves::Counted ? perft_node<Us, PerftLeaves::Counted>(p, depth)
                                        : perft_node<Us, PerftLeaves::Made>(p, depth);
}

// Depth limited to the room left on the state stack and in the key history.
int usable_depth(const Position& p, int depth) {
  const int room = int(STATE_STACK_SIZE - 1 - (p.state - p.state_stack));
  const int key_room = int(KEY_HISTORY_SIZE - 1 - p.key_count);
  return std::min(depth, std::min(room, key_room));
}

}  // namespace

uint64_t perft(Position& p, int depth, PerftLeaves leaves) {
  depth = usable_depth(p, depth);
  if (depth <= 0) return 1;
  PollPause pause;
  compute_attacks(p);
  return p.white_to_move ? perft_from<WHITE>(p, depth, leaves)
                         : perft_from<BLACK>(p, depth, leaves);
}

std::vector<std::pair<Move, uint64_t>> perft_divide(Position& p, int depth, PerftLeaves leaves) {
  std::vector<std::pair<Move, uint64_t>> counts;
  depth = usable_depth(p, depth);
  if (depth <= 0) return counts;
  PollPause pause;
  compute_attacks(p);
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all(p, list);
  for (const ScoredMove* e = list; e != end; ++e) {
    const Move m = Move(*e & MOVE_MASK);
    const bool white = p.white_to_move;
    make_move_uncounted(p, m);
    compute_attacks(p);
    const bool legal = white ? !own_king_attacked<WHITE>(p) : !own_king_attacked<BLACK>(p);
    if (legal) counts.emplace_back(m, perft(p, depth - 1, leaves));
    unmake_move_by_side(p, m);
  }
  return counts;
}

}  // namespace board
