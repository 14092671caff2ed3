// The castling rules of one game: where the king and each castling rook start, the squares
// each castling needs empty and unattacked, the rights a move from or onto a square keeps,
// and the keys of the rights.  Standard chess has one set of rules; in Chess960 they follow
// the start position's king and rook files.  They stay the same for the whole game (a right
// is lost, never moved to another rook), so every copy of a position carries the same rules.
//
// A castling move is coded as the king's move to its destination (g- or c-file) with the
// castling flag; the rook goes to the f- or d-file.  In Chess960 the king may already stand
// on its destination (the move's origin and destination are then the same square) and the
// rook may stand there too.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace board {

// The four castling rights by index: 0 White h-side (right bit 1, king-side in standard
// chess), 1 White a-side (bit 2), 2 Black h-side (bit 4), 3 Black a-side (bit 8).
constexpr int CASTLING_RIGHTS = 4;
constexpr int castling_index(Color c, bool h_side) { return 2 * c + (h_side ? 0 : 1); }
constexpr int castling_bit(int index) { return 1 << index; }
constexpr Color castling_color(int index) { return Color(index >> 1); }
constexpr bool castling_h_side(int index) { return (index & 1) == 0; }

// Where the king and the rook of a castling end: g- and f-file on the h-side, c- and d-file
// on the a-side, on the side's first rank.
constexpr Square castling_king_to(int index) {
  return make_square(castling_h_side(index) ? 6 : 2, castling_color(index) == WHITE ? 0 : 7);
}
constexpr Square castling_rook_to(int index) {
  return make_square(castling_h_side(index) ? 5 : 3, castling_color(index) == WHITE ? 0 : 7);
}
// The castling a king's destination names (g-file: h-side, c-file: a-side).
constexpr int castling_index_of(Color c, Square king_to) {
  return castling_index(c, file_of(king_to) == 6);
}

// No rook: the side has no right on that wing.
constexpr uint8_t NO_ROOK = 64;

struct CastlingRules {
  uint8_t keep[64];                    // rights kept by a move from or onto the square
  uint8_t king_from[2];                // by colour
  uint8_t rook_from[CASTLING_RIGHTS];  // by right index, NO_ROOK without that right
  // The squares the king and the rook cross or land on, their own excepted: all must be empty.
  Bitboard must_be_empty[CASTLING_RIGHTS];
  // The squares the king crosses and lands on: none may be attacked.
  Bitboard king_path[CASTLING_RIGHTS];
  // Squares from which an enemy rook or queen, hidden behind the castling rook, would attack
  // the king's destination once the rook has left (a rook on b1 hides a1 from c1).
  Bitboard rook_shadow[CASTLING_RIGHTS];
  uint64_t key[16];  // the key of each set of rights; key[0] = 0
  // Set up as a Chess960 game: castling is written as the king taking its own rook ("e1h1")
  // and a FEN castling field names the rooks' files ("HAha").  Only the texts depend on it.
  bool chess960;
};

// The rules of a game whose kings start on the given squares and whose castling rooks stand
// on rooks[index] (NO_ROOK where that right does not exist).  Each rook must stand on its
// king's first rank, on the h-side of the king for an h-side right and on the a-side for an
// a-side one; setup_position checks that the position's pieces agree.  The key of a right
// depends on its colour and its rook's file, so that positions with different castling rooks
// never share a key; the rooks of standard chess have the standard keys.
CastlingRules make_castling_rules(Square white_king, Square black_king,
                                  const uint8_t (&rooks)[CASTLING_RIGHTS]);

// The rules of standard chess: kings on e1 and e8, rooks on h1, a1, h8 and a8.  Built by
// init_board_tables (it needs the keys).
extern CastlingRules standard_castling_rules;

// The castling rook of a castling move given by the king's destination.
inline Square castling_rook_from(const CastlingRules& rules, Color c, Square king_to) {
  return rules.rook_from[castling_index_of(c, king_to)];
}

}  // namespace board
