// board/castling.cpp: the castling rules of a game from its king and rook squares.
#include "board/castling.h"

#include "board/tables.h"

namespace board {

CastlingRules standard_castling_rules;

namespace {

// The squares from a to b on one rank, a excluded and b included; none when a = b.
Bitboard squares_towards(Square a, Square b) { return a == b ? 0 : path_to[a][b]; }

// The rank squares beyond `s` seen from `from`, the ones farther from `from` than s.
Bitboard beyond(Square from, Square s) {
  Bitboard b = 0;
  for (Square x = s; file_of(x) != (file_of(s) > file_of(from) ? 7 : 0);) {
    x += file_of(s) > file_of(from) ? 1 : -1;
    b |= square_bit[x];
  }
  return b;
}

}  // namespace

CastlingRules make_castling_rules(Square white_king, Square black_king,
                                  const uint8_t (&rooks)[CASTLING_RIGHTS]) {
  CastlingRules r{};
  for (uint8_t& k : r.keep) k = 15;
  r.king_from[WHITE] = uint8_t(white_king);
  r.king_from[BLACK] = uint8_t(black_king);
  r.keep[white_king] &= uint8_t(~(castling_bit(0) | castling_bit(1)));
  r.keep[black_king] &= uint8_t(~(castling_bit(2) | castling_bit(3)));

  for (int i = 0; i < CASTLING_RIGHTS; ++i) {
    const Color c = castling_color(i);
    r.rook_from[i] = rooks[i];
    // A right without a rook never counts: its key is the standard one of its wing.
    const int rook_file = rooks[i] == NO_ROOK ? (castling_h_side(i) ? 7 : 0) : file_of(rooks[i]);
    r.key[castling_bit(i)] = zobrist_castle_file[c][rook_file];
    if (rooks[i] == NO_ROOK) continue;

    const Square king = r.king_from[c], rook = rooks[i];
    const Square king_to = castling_king_to(i), rook_to = castling_rook_to(i);
    r.keep[rook] &= uint8_t(~castling_bit(i));
    const Bitboard king_squares = squares_towards(king, king_to);
    const Bitboard own = square_bit[king] | square_bit[rook];
    r.king_path[i] = king_squares;
    r.must_be_empty[i] = (king_squares | squares_towards(rook, rook_to)) & ~own;
    // A rook beyond the king's destination shields it along the rank until it leaves.
    const bool rook_outside =
        castling_h_side(i) ? file_of(rook) > file_of(king_to) : file_of(rook) < file_of(king_to);
    if (rook_outside) r.rook_shadow[i] = beyond(king_to, rook) & ~own;
  }
  for (int rights = 1; rights < 16; ++rights) {
    uint64_t key = 0;
    for (int i = 0; i < CASTLING_RIGHTS; ++i)
      if (rights & castling_bit(i)) key ^= r.key[castling_bit(i)];
    r.key[rights] = key;
  }
  return r;
}

}  // namespace board
