/*
 * Checks the packed opening and endgame halves of the piece-square table, first at single squares
 * against worked numbers, then through relations that hold on all 64 squares. Each test builds the
 * table itself, so neither relies on the other having run.
 */
#include <gtest/gtest.h>

#include "board/tables.h"
#include "eval/piece_square.h"

using namespace board;
using namespace board::sq;

namespace {

struct Entry {
  int code, square, opening, endgame;
};

TEST(PieceSquare, WorkedEntries) {
  eval::build_piece_square_table();
  const Entry entries[] = {
      {W_KNIGHT, A8, -120, -15}, {W_KNIGHT, E4, 20, 8},   {W_KNIGHT, A1, -58, -22},
      {W_KING, G1, 49, -50},     {W_KING, E4, -10, 22},   {W_PAWN, E2, 2, -13},
      {W_PAWN, D7, 8, -8},       {W_QUEEN, D1, -7, -7},   {W_DARK_BISHOP, D4, 15, 5},
      {W_DARK_BISHOP, A1, -7, 0}, {W_ROOK, D5, 8, 1},     {W_ROOK, A8, -4, -2},
      {B_KNIGHT, A1, 120, 15},   {B_PAWN, E7, -2, 13},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(opening_half(PieceSquare[e.code][e.square]), e.opening) << e.code << "@" << e.square;
    EXPECT_EQ(endgame_half(PieceSquare[e.code][e.square]), e.endgame) << e.code << "@" << e.square;
  }
}

TEST(PieceSquare, RowsAreConsistent) {
  eval::build_piece_square_table();
  for (int s = 0; s < 64; ++s) {
    EXPECT_EQ(PieceSquare[0][s], 0);
    EXPECT_EQ(PieceSquare[8][s], 0);
    EXPECT_EQ(PieceSquare[W_LIGHT_BISHOP][s], PieceSquare[W_DARK_BISHOP][s]);
    if (s < 8 || s >= 56) {
      EXPECT_EQ(PieceSquare[W_PAWN][s], 0);
    }
    for (int code = 1; code <= 7; ++code) {
      // Black's rows are White's negated and turned by 180 degrees. With the wing symmetry below,
      // that equals a flip of the ranks: B_KNIGHT on A1 reads W_KNIGHT on H8, the same as A8, so
      // -120 becomes 120.
      EXPECT_EQ(PieceSquare[code + 8][s], -PieceSquare[code][63 - s]);
      // Every white row is symmetric between the wings.
      EXPECT_EQ(PieceSquare[code][s], PieceSquare[code][s ^ 7]);
    }
  }
}

}  // namespace
