// Squares, bitboards, piece codes and the move encoding shared by every subsystem.
#pragma once

#include <cstdint>

namespace board {

using Bitboard = uint64_t;
using Square = int;         // a1 = 0, b1 = 1, ..., h8 = 63
using Move = uint16_t;      // to 0-5, from 6-11, flag 12-14; 0 = no move / null move
using ScoredMove = uint32_t;  // move in bits 0-15, ordering score in bits 16-31

enum Color : int { WHITE = 0, BLACK = 1 };
constexpr Color operator~(Color c) { return Color(c ^ 1); }

// Piece codes: bit 3 is the colour, the low three bits the kind.  Bishops are split by
// the colour of their square, so each bishop kind has its own bitboard and material digit.
enum Piece : uint8_t {
  EMPTY = 0,
  PAWN = 1,
  KNIGHT = 2,
  KING = 3,
  LIGHT_BISHOP = 4,
  DARK_BISHOP = 5,
  ROOK = 6,
  QUEEN = 7,
  BLACK_BIT = 8,
  W_PAWN = 1, W_KNIGHT, W_KING, W_LIGHT_BISHOP, W_DARK_BISHOP, W_ROOK, W_QUEEN,
  B_PAWN = 9, B_KNIGHT, B_KING, B_LIGHT_BISHOP, B_DARK_BISHOP, B_ROOK, B_QUEEN,
};

// Index into Position::piece_bb of all pieces of one colour (codes 0 and 8).
constexpr int ALL_WHITE = 0;
constexpr int ALL_BLACK = 8;

// Code of a piece kind for a colour, usable as a template argument.
constexpr int code_of(Color c, int kind) { return kind | (c << 3); }
template <Color C> constexpr int ALL = C == WHITE ? ALL_WHITE : ALL_BLACK;
template <Color C, int Kind> constexpr int CODE = Kind | (C << 3);

constexpr Color color_of(int code) { return Color(code >> 3); }
constexpr int kind_of(int code) { return code & 7; }

constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;
constexpr bool is_dark(Square s) { return (DARK_SQUARES >> s) & 1; }

constexpr int file_of(Square s) { return s & 7; }
constexpr int rank_of(Square s) { return s >> 3; }
constexpr Square make_square(int file, int rank) { return rank * 8 + file; }

// Rank counted from the side's own first rank (0) to its promotion rank (7).
template <Color C> constexpr int relative_rank(Square s) { return C == WHITE ? s >> 3 : 7 - (s >> 3); }
// One rank forward for the side: +8 for White, -8 for Black.
template <Color C> constexpr int FORWARD = C == WHITE ? 8 : -8;

constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = FILE_A << 7;
constexpr Bitboard RANK_1 = 0xFFULL;
constexpr Bitboard RANK_8 = RANK_1 << 56;
constexpr Bitboard rank_bb(int r) { return RANK_1 << (8 * r); }
constexpr Bitboard file_bb(int f) { return FILE_A << f; }

// Move fields and flags.
enum MoveFlag : int {
  FLAG_NORMAL = 0,
  FLAG_CASTLE = 1,
  FLAG_EP = 3,
  FLAG_PROMO_KNIGHT = 4,
  FLAG_PROMO_BISHOP = 5,
  FLAG_PROMO_ROOK = 6,
  FLAG_PROMO_QUEEN = 7,
};
constexpr Move MOVE_MASK = 0x7FFF;  // moves compare on their low 15 bits
constexpr uint32_t MARK_BIT = 0x8000;  // check mark (quiet lists) / block mark (evasions)

constexpr Move make_move_code(Square from, Square to, int flag = 0) {
  return Move(to | (from << 6) | (flag << 12));
}
constexpr Square move_to(uint32_t m) { return m & 63; }
constexpr Square move_from(uint32_t m) { return (m >> 6) & 63; }
constexpr int move_flag(uint32_t m) { return (m >> 12) & 7; }
constexpr bool is_promotion(uint32_t m) { return m & 0x4000; }
constexpr bool is_castle(uint32_t m) { return move_flag(m) == FLAG_CASTLE; }
constexpr bool is_en_passant(uint32_t m) { return move_flag(m) == FLAG_EP; }
// Neither en passant nor a promotion (flags 0 and 1): the flags of the moves whose history
// and killers the search keeps, when they capture nothing.
constexpr bool is_quiet_flag(uint32_t m) { return (m & 0x6000) == 0; }

// The piece code a promotion creates, the bishop kind fixed by the square colour.
constexpr int promoted_code(Color c, int flag, Square to) {
  constexpr int kinds[8] = {0, 0, 0, 0, KNIGHT, LIGHT_BISHOP, ROOK, QUEEN};
  int kind = kinds[flag];
  if (kind == LIGHT_BISHOP && is_dark(to)) kind = DARK_BISHOP;
  return kind | (c << 3);
}

// Castling rights: 1 White king-side, 2 White queen-side, 4 Black king-side, 8 Black queen-side.
constexpr int WHITE_OO = 1, WHITE_OOO = 2, BLACK_OO = 4, BLACK_OOO = 8;

namespace sq {
enum : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8,
};
}  // namespace sq

}  // namespace board
