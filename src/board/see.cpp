// board/see.cpp: static exchange test on one square; never makes a move and never updates
// the occupancy: hidden attackers come in through the line tables as the ones in front of
// them are used up.
#include "board/see.h"

#include "board/bitops.h"
#include "board/tables.h"

namespace board {

namespace {

constexpr int PAWN_VALUE = 100, MINOR_VALUE = 325, ROOK_VALUE = 500, QUEEN_VALUE = 975;
// The moving king: so large that every quick refusal applies to it.
constexpr int MOVING_KING_VALUE = 12345678;
// Kings inside the exchange: the opponent's king, and the mover's own, which takes part
// only when nothing else is left and the balance cannot be lost any more.
constexpr int ENEMY_KING_VALUE = 12345, OWN_KING_VALUE = 23456;
constexpr int OWN_KING_WINS_ABOVE = 6174;
constexpr int MARGIN = -60;  // the balance the mover accepts

// clang-format off
constexpr int exchange_value[16] = {
  0, PAWN_VALUE, MINOR_VALUE, MOVING_KING_VALUE, MINOR_VALUE, MINOR_VALUE, ROOK_VALUE, QUEEN_VALUE,
  0, PAWN_VALUE, MINOR_VALUE, MOVING_KING_VALUE, MINOR_VALUE, MINOR_VALUE, ROOK_VALUE, QUEEN_VALUE,
};
// clang-format on

inline bool diagonal(int orientation) {
  return orientation == LINE_A8H1 || orientation == LINE_A1H8;
}

// The exchange state: attackers of the destination not yet used, and the squares not yet
// looked at (so that a piece reached twice through a line is counted once).
struct Exchange {
  const Position& p;
  Square to;
  Bitboard attackers;
  Bitboard unseen;
  Bitboard diagonal_sliders, straight_sliders;  // both colours

  // The slider of the same line kind standing behind q on q's line to the destination.
  void reveal_behind(Square q) {
    const int orientation = line_type[q][to];
    const Bitboard sliders = diagonal(orientation) ? diagonal_sliders : straight_sliders;
    attackers |= line_attacks(p, q, orientation) & sliders & unseen;
  }

  // Takes the least valuable attacker of colour C (the king excluded) off the board of
  // attackers and returns its value, or 0 when C has none.
  template <Color C>
  int take_least_valuable() {
    static constexpr int kinds[5] = {PAWN, KNIGHT, LIGHT_BISHOP, ROOK, QUEEN};
    for (const int kind : kinds) {
      Bitboard set = p.piece_bb[code_of(C, kind)];
      if (kind == LIGHT_BISHOP) set |= p.piece_bb[code_of(C, DARK_BISHOP)];
      set &= attackers;
      if (!set) continue;
      const Square q = lowest_square(set);
      attackers &= square_clear[q];
      if (kind != PAWN && kind != KNIGHT) reveal_behind(q);
      return exchange_value[kind];
    }
    return 0;
  }
};

}  // namespace

template <Color Us>
bool see_ok(const Position& p, Move move) {
  constexpr Color Them = ~Us;
  const Square from = move_from(move), to = move_to(move);
  const int moving = exchange_value[p.board[from]];
  const int victim = exchange_value[p.board[to]];

  // 1. Enemy pieces pinned against their king by one of our sliders cannot recapture,
  // unless the pinning slider is the piece that moves or the recapture stays on the pin line.
  const Square enemy_king = king_sq_of<Them>(p);
  const uint8_t* pinner = xray_from_of<Us>(p);
  Bitboard excluded = 0;
  for (Bitboard b = xray_blockers_of<Us>(*p.state) & all_of<Them>(p); b;) {
    const Square s = pop_lowest(b);
    if (pinner[s] != from && line_type[to][s] != line_type[enemy_king][s])
      excluded |= square_bit[s];
  }
  const Bitboard their_pawns = p.piece_bb[CODE<Them, PAWN>] & ~excluded;
  const Bitboard their_knights = p.piece_bb[CODE<Them, KNIGHT>] & ~excluded;
  const Bitboard their_bishops =
      (p.piece_bb[CODE<Them, LIGHT_BISHOP>] | p.piece_bb[CODE<Them, DARK_BISHOP>]) & ~excluded;

  // 2. Quick refusals: a cheaper defender takes back at once.
  const int loss = moving - victim;
  if (loss > PAWN_VALUE && (pawn_attacks<Us>(to) & their_pawns)) return false;
  if (loss > MINOR_VALUE && (knight_attacks[to] & their_knights)) return false;
  const Bitboard diagonal_from_to = bishop_attacks(p, to);
  if (loss > MINOR_VALUE && (diagonal_from_to & their_bishops)) return false;

  // 3. Every attacker of the destination, with the slider hidden behind the moving piece.
  auto both = [&](int kind) { return p.piece_bb[kind] | p.piece_bb[kind | BLACK_BIT]; };
  const Bitboard queens = both(QUEEN);
  Exchange x{p, to, 0, 0, both(LIGHT_BISHOP) | both(DARK_BISHOP) | queens, both(ROOK) | queens};
  x.attackers = (knight_attacks[to] & both(KNIGHT)) | (diagonal_from_to & x.diagonal_sliders) |
                (rook_attacks(p, to) & x.straight_sliders) | (king_attacks[to] & both(KING)) |
                (pawn_attacks<Us>(to) & p.piece_bb[CODE<Them, PAWN>]) |
                (pawn_attacks<Them>(to) & p.piece_bb[CODE<Us, PAWN>]);
  x.attackers &= ~excluded;
  if (const int orientation = line_type[from][to]; orientation != NO_LINE) {
    const Bitboard sliders = diagonal(orientation) ? x.diagonal_sliders : x.straight_sliders;
    x.attackers |= line_attacks(p, from, orientation) & sliders;
  }
  x.attackers &= square_clear[from] & square_clear[to];
  x.unseen = square_clear[from] & square_clear[to];

  // 4, 5. Alternate recaptures, least valuable piece first.  The balance counts our piece
  // on the destination as lost until we take back.
  int balance = victim - moving;
  const Bitboard their_king = p.piece_bb[CODE<Them, KING>];
  const Bitboard our_king = p.piece_bb[CODE<Us, KING>];
  for (;;) {
    x.unseen &= ~x.attackers;

    int value = x.template take_least_valuable<Them>();
    if (!value) {
      if (!(x.attackers & their_king)) return true;
      x.attackers &= ~their_king;
      value = ENEMY_KING_VALUE;
    }
    balance += value;
    if (balance < MARGIN) return false;

    value = x.template take_least_valuable<Us>();
    if (!value) {
      if (!(x.attackers & our_king)) return false;
      if (balance > OWN_KING_WINS_ABOVE) return true;
      x.attackers &= ~our_king;
      value = OWN_KING_VALUE;
    }
    balance -= value;
    if (balance >= MARGIN) return true;
  }
}

template bool see_ok<WHITE>(const Position&, Move);
template bool see_ok<BLACK>(const Position&, Move);

}  // namespace board
