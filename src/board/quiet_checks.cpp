// board/quiet_checks.cpp: checking moves left over once the captures have been searched:
// discovered checks, and direct checks that do not hand the checking piece to a cheaper
// defender.  Entries carry no score; a move may appear twice (discovered and direct).
#include "board/bitops.h"
#include "board/movegen.h"
#include "board/movegen_pawns.h"
#include "board/see.h"
#include "board/tables.h"

namespace board {

using namespace pawn_steps;

template <Color Us>
ScoredMove* generate_quiet_checks(const Position& p, ScoredMove* list, Bitboard excluded) {
  constexpr Color Them = ~Us;
  constexpr int F = FORWARD<Us>;
  const PositionState& st = *p.state;
  const Square enemy_king = king_sq_of<Them>(p);
  const Bitboard enemy_king_bit = square_bit[enemy_king];
  const Bitboard allowed = ~all_of<Us>(p) & ~excluded & ~enemy_king_bit;
  const Bitboard their_pieces = all_of<Them>(p);
  const Bitboard blockers = xray_blockers_of<Us>(st);
  const Bitboard pawns = p.piece_bb[CODE<Us, PAWN>];
  const Bitboard promotion_rank = relative_rank_bb<Us>(7);

  auto put_all = [&](Square from, Bitboard targets) {
    for (Bitboard t = targets; t;) list = put_move(list, 0, from, pop_lowest(t));
  };

  // 1. Discovered checks: our pieces standing alone between one of our sliders and the king.
  for (Bitboard b = blockers & all_of<Us>(p); b;) {
    const Square s = pop_lowest(b);
    switch (kind_of(p.board[s])) {
      case PAWN: {
        if (relative_rank<Us>(s) == 6) break;  // promotions belong to the capture list
        // Pushes too keep off the excluded squares (which usually hold only enemy pieces).
        if (file_of(s) != file_of(enemy_king) && p.board[s + F] == EMPTY) {
          if (allowed & square_bit[s + F]) list = put_move(list, 0, s, s + F);
          if (relative_rank<Us>(s) == 1 && p.board[s + 2 * F] == EMPTY &&
              (allowed & square_bit[s + 2 * F]))
            list = put_move(list, 0, s, s + 2 * F);
        }
        // The h-side capture first.
        const Bitboard captures = pawn_attacks<Us>(s) & their_pieces & allowed;
        if (file_of(s) != 7 && (captures & square_bit[s + TOWARDS_H<Us>]))
          list = put_move(list, 0, s, s + TOWARDS_H<Us>);
        if (file_of(s) != 0 && (captures & square_bit[s + TOWARDS_A<Us>]))
          list = put_move(list, 0, s, s + TOWARDS_A<Us>);
        break;
      }
      case KNIGHT:
        put_all(s, knight_attacks[s] & allowed);
        break;
      case LIGHT_BISHOP:
      case DARK_BISHOP:
        put_all(s, bishop_attacks(p, s) & allowed);
        break;
      case ROOK:
        put_all(s, rook_attacks(p, s) & allowed);
        break;
      case KING: {
        // The king must step off the line it uncovers.
        const Bitboard off_line = (rook_lines[enemy_king] & square_bit[s])
                                      ? not_rook_lines[enemy_king]
                                      : not_bishop_lines[enemy_king];
        put_all(s, king_attacks[s] & allowed & ~attacks_of<Them>(st) & off_line);
        break;
      }
      default:
        break;  // a queen in front of a slider checks directly if it checks at all
    }
  }

  // 2. Pawn captures onto a square from which the pawn checks, the pawn on the h-side first.
  const Bitboard capture_checks =
      pawn_attacks<Them>(enemy_king) & their_pieces & allowed & ~promotion_rank;
  for (Bitboard t = capture_towards_a<Us>(pawns) & capture_checks; t;) {
    const Square to = pop_lowest(t);
    list = put_move(list, 0, to - TOWARDS_A<Us>, to);
  }
  for (Bitboard t = capture_towards_h<Us>(pawns) & capture_checks; t;) {
    const Square to = pop_lowest(t);
    list = put_move(list, 0, to - TOWARDS_H<Us>, to);
  }

  // 3. Direct checks by pieces, kept when no cheaper unpinned defender guards the square and
  // the exchange there does not lose.
  const Bitboard their_pawns = p.piece_bb[CODE<Them, PAWN>] & ~blockers;
  const Bitboard their_knights = p.piece_bb[CODE<Them, KNIGHT>] & ~blockers;
  auto direct_checks = [&](Bitboard pieces, Bitboard check_squares, bool fear_knights,
                           auto attacks_from) {
    for (Bitboard b = pieces; b;) {
      const Square from = pop_lowest(b);
      for (Bitboard t = attacks_from(from) & check_squares & allowed; t;) {
        const Square to = pop_lowest(t);
        if (pawn_attacks<Us>(to) & their_pawns) continue;
        if (fear_knights && (knight_attacks[to] & their_knights)) continue;
        const Move m = make_move_code(from, to);
        if (see_ok<Us>(p, m)) *list++ = m;
      }
    }
  };
  const Bitboard bishops = p.piece_bb[CODE<Us, LIGHT_BISHOP>] | p.piece_bb[CODE<Us, DARK_BISHOP>];
  const Bitboard rooks = p.piece_bb[CODE<Us, ROOK>], queens = p.piece_bb[CODE<Us, QUEEN>];
  const Bitboard diagonal_checks = (bishops | queens) ? bishop_attacks(p, enemy_king) : 0;
  const Bitboard straight_checks = (rooks | queens) ? rook_attacks(p, enemy_king) : 0;
  direct_checks(queens, diagonal_checks | straight_checks, true,
                [&](Square s) { return queen_attacks(p, s); });
  direct_checks(rooks, straight_checks, true, [&](Square s) { return rook_attacks(p, s); });
  direct_checks(bishops, diagonal_checks, false, [&](Square s) { return bishop_attacks(p, s); });
  direct_checks(p.piece_bb[CODE<Us, KNIGHT>], knight_attacks[enemy_king], false,
                [](Square s) { return knight_attacks[s]; });

  // 4. Pawn pushes onto the two squares diagonally in front of the king, the h-side one
  // first; only when the square is already covered or a rook or queen backs the pawn up.
  if (relative_rank<Them>(enemy_king) <= 4) {
    const Bitboard backers = rooks | queens;
    auto try_push = [&](Square from, Square to) {
      if (p.board[from] != CODE<Us, PAWN>) return;
      if (!(attacks_of<Us>(st) & square_bit[to]) && !(line_attacks(p, from, LINE_FILE) & backers))
        return;
      const Move m = make_move_code(from, to);
      if (see_ok<Us>(p, m)) *list++ = m;
    };
    auto pushes_to = [&](Square to) {
      if (p.board[to] != EMPTY || !(allowed & square_bit[to])) return;
      try_push(to - F, to);
      if (relative_rank<Them>(enemy_king) == 3 && p.board[to - F] == EMPTY)
        try_push(to - 2 * F, to);
    };
    if (file_of(enemy_king) != 7) pushes_to(enemy_king - TOWARDS_A<Us>);
    if (file_of(enemy_king) != 0) pushes_to(enemy_king - TOWARDS_H<Us>);
  }

  *list = 0;
  return list;
}

template ScoredMove* generate_quiet_checks<WHITE>(const Position&, ScoredMove*, Bitboard);
template ScoredMove* generate_quiet_checks<BLACK>(const Position&, ScoredMove*, Bitboard);

}  // namespace board
