// board/attacks.cpp: attack, check and x-ray information of the current position, the
// validity test for moves taken from tables or killer slots, and the ordering of quiet lists
// without the moves already searched.
#include "board/attacks.h"

#include <cstddef>

#include "board/bitops.h"
#include "board/tables.h"

namespace board {

namespace {

// The squares Us attacks, the Us pieces checking the enemy king, and the lone pieces between
// a Us slider and the enemy king (with the square of the slider behind each of them).
template <Color Us>
void side_attacks(Position& p, PositionState& st) {
  constexpr Color Them = ~Us;
  const Square own_king = king_sq_of<Us>(p);
  const Square enemy_king = king_sq_of<Them>(p);
  const Bitboard enemy_king_bit = square_bit[enemy_king];
  uint8_t* xray_from = xray_from_of<Us>(p);

  Bitboard attacks = king_attacks[own_king];
  Bitboard checkers = (attacks & enemy_king_bit) ? square_bit[own_king] : 0;
  Bitboard blockers = 0;

  for (Bitboard b = p.piece_bb[CODE<Us, KNIGHT>]; b;) {
    const Square s = pop_lowest(b);
    const Bitboard a = knight_attacks[s];
    attacks |= a;
    if (a & enemy_king_bit) checkers |= square_bit[s];
  }

  // A slider lined up with the enemy king but not checking it: the one piece standing
  // between them, if there is exactly one, is where both attack sets of that kind meet.
  auto diagonal_blocker = [&](Square s, Bitboard diagonal_attacks) {
    const Bitboard x = diagonal_attacks & bishop_attacks(p, enemy_king);
    blockers |= x;
    if (x) xray_from[lowest_square(x)] = uint8_t(s);
  };
  auto straight_blocker = [&](Square s, Bitboard straight_attacks) {
    const Bitboard x = straight_attacks & rook_attacks(p, enemy_king);
    blockers |= x;
    if (x) xray_from[lowest_square(x)] = uint8_t(s);
  };

  for (Bitboard b = p.piece_bb[CODE<Us, LIGHT_BISHOP>] | p.piece_bb[CODE<Us, DARK_BISHOP>]; b;) {
    const Square s = pop_lowest(b);
    const Bitboard a = bishop_attacks(p, s);
    attacks |= a;
    if (a & enemy_king_bit)
      checkers |= square_bit[s];
    else if (bishop_lines[s] & enemy_king_bit)
      diagonal_blocker(s, a);
  }
  for (Bitboard b = p.piece_bb[CODE<Us, ROOK>]; b;) {
    const Square s = pop_lowest(b);
    const Bitboard a = rook_attacks(p, s);
    attacks |= a;
    if (a & enemy_king_bit)
      checkers |= square_bit[s];
    else if (rook_lines[s] & enemy_king_bit)
      straight_blocker(s, a);
  }
  for (Bitboard b = p.piece_bb[CODE<Us, QUEEN>]; b;) {
    const Square s = pop_lowest(b);
    const Bitboard diagonal = bishop_attacks(p, s), straight = rook_attacks(p, s);
    attacks |= diagonal | straight;
    if ((diagonal | straight) & enemy_king_bit)
      checkers |= square_bit[s];
    else if (bishop_lines[s] & enemy_king_bit)
      diagonal_blocker(s, diagonal);
    else if (rook_lines[s] & enemy_king_bit)
      straight_blocker(s, straight);
  }

  const Bitboard pawns = p.piece_bb[CODE<Us, PAWN>];
  if constexpr (Us == WHITE)
    attacks |= ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9);
  else
    attacks |= ((pawns & ~FILE_H) >> 7) | ((pawns & ~FILE_A) >> 9);
  checkers |= pawn_attacks<Them>(enemy_king) & pawns;

  attacks_of<Us>(st) = attacks;
  king_checkers_of<Them>(st) = checkers;
  xray_blockers_of<Us>(st) = blockers;
}

// Castling by the king on its start square, with the same conditions as the quiet-move
// generator; the king must not stand in check either (a move from a table may be tried in
// a position where the king is attacked).
template <Color Us>
bool castling_is_valid(const Position& p, Square from, Square to) {
  constexpr Color Them = ~Us;
  if (relative_rank<Us>(to) != 0 || (file_of(to) != 6 && file_of(to) != 2)) return false;
  const int index = castling_index_of(Us, to);
  const CastlingRules& rules = p.castling_rules;
  if (!(p.state->castling & castling_bit(index)) || from != rules.king_from[Us] ||
      p.board[from] != CODE<Us, KING>)
    return false;
  const Bitboard danger = attacks_of<Them>(*p.state);
  const Bitboard their_straight = p.piece_bb[CODE<Them, ROOK>] | p.piece_bb[CODE<Them, QUEEN>];
  return !(danger & square_bit[from]) && !(p.occupied & rules.must_be_empty[index]) &&
         !(danger & rules.king_path[index]) && !(rules.rook_shadow[index] & their_straight);
}

}  // namespace

void compute_attacks(Position& p) {
  side_attacks<WHITE>(p, *p.state);
  side_attacks<BLACK>(p, *p.state);
}

template <Color Us>
bool move_is_valid(const Position& p, Move m) {
  constexpr Color Them = ~Us;
  const Square from = move_from(m), to = move_to(m);
  const int flag = move_flag(m);
  const int piece = p.board[from];
  if (!piece || color_of(piece) != Us) return false;
  // A castling king may land on its own rook, or stay where it is (Chess960).
  if (flag == FLAG_CASTLE) return kind_of(piece) == KING && castling_is_valid<Us>(p, from, to);
  const int target = p.board[to];
  if (target && (color_of(target) == Us || target == CODE<Them, KING>)) return false;
  const Bitboard to_bit = square_bit[to];

  // Flags are tested strictly: make-move trusts them, and a stray castling or promotion
  // flag on a move from another position would move a rook or create a piece.
  switch (kind_of(piece)) {
    case PAWN: {
      const bool onto_last_rank = relative_rank<Us>(to) == 7;
      if (onto_last_rank != is_promotion(m)) return false;
      if (flag == 2) return false;
      if (flag == FLAG_EP)
        return p.state->ep_square && to == p.state->ep_square && (pawn_attacks<Us>(from) & to_bit);
      if (pawn_attacks<Us>(from) & to_bit) return target != EMPTY;
      if (to == from + FORWARD<Us>) return target == EMPTY;
      if (to == from + 2 * FORWARD<Us> && relative_rank<Us>(from) == 1)
        return target == EMPTY && p.board[from + FORWARD<Us>] == EMPTY;
      return false;
    }
    case KNIGHT:
      return flag == FLAG_NORMAL && (knight_attacks[from] & to_bit);
    case LIGHT_BISHOP:
    case DARK_BISHOP:
      return flag == FLAG_NORMAL && (bishop_attacks(p, from) & to_bit);
    default:
      break;
  }
  if (flag != FLAG_NORMAL) return false;
  switch (kind_of(piece)) {
    case ROOK:
      return rook_attacks(p, from) & to_bit;
    case QUEEN:
      return queen_attacks(p, from) & to_bit;
    default:
      return (king_attacks[from] & to_bit) && !(attacks_of<Them>(*p.state) & to_bit);
  }
}

void remove_moves(ScoredMove* begin, ScoredMove* end, Move m1, Move m2, Move m3) {
  auto searched = [&](ScoredMove e) {
    const Move m = Move(e & MOVE_MASK);
    return m == m1 || m == m2 || m == m3;
  };
  ScoredMove* last = end;  // one past the last entry kept
  while (last > begin && searched(last[-1])) *--last = 0;
  if (last - begin <= 1) return;

  // Walk towards the start; entries [i + 1, kept) are already sorted, highest first.
  ptrdiff_t kept = last - begin;
  for (ptrdiff_t i = kept - 1; i >= 0; --i) {
    if (searched(begin[i])) {
      for (ptrdiff_t j = i; j + 1 < kept; ++j) begin[j] = begin[j + 1];
      begin[--kept] = 0;
      continue;
    }
    const ScoredMove entry = begin[i];
    ptrdiff_t j = i;
    for (; j + 1 < kept && begin[j + 1] > entry; ++j) begin[j] = begin[j + 1];
    begin[j] = entry;
  }
}

template bool move_is_valid<WHITE>(const Position&, Move);
template bool move_is_valid<BLACK>(const Position&, Move);

}  // namespace board
