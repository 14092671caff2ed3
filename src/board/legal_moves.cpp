#include "board/legal_moves.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/tables.h"

namespace board {

template <Color Us>
uint64_t count_legal_moves(Position& p, const ScoredMove* begin, const ScoredMove* end) {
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
      n += !(attacks_of<Them>(*p.state) & square_bit[king_sq_of<Us>(p)]);
      unmake_move<Us>(p, m);
    } else if (pinned & square_bit[from]) {
      n += (path_to[king][pinner[from]] & square_bit[to]) != 0;
    } else {
      ++n;
    }
  }
  return n;
}

bool has_legal_move(Position& p) {
  compute_attacks(p);
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all(p, list);
  return (p.white_to_move ? count_legal_moves<WHITE>(p, list, end)
                          : count_legal_moves<BLACK>(p, list, end)) != 0;
}

template uint64_t count_legal_moves<WHITE>(Position&, const ScoredMove*, const ScoredMove*);
template uint64_t count_legal_moves<BLACK>(Position&, const ScoredMove*, const ScoredMove*);

}  // namespace board
