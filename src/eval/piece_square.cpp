/*
 * Computes the piece-square table: for each piece code and square, an opening and an endgame value
 * packed into one score. Each piece has a pair of small functions that add terms looked up by
 * file, rank or distance from the long diagonals. build_piece_square_table runs these pairs over
 * the 64 squares for the White codes, then derives the Black rows from the finished White ones, so
 * that order matters and the scores are in White's view.
 */
#include "eval/piece_square.h"

#include <cstdlib>

#include "board/tables.h"

namespace eval {

using board::PieceSquare;

namespace {

using Row = int[8];

// Distance of a square from the two long diagonals, each looked up in d.
int diag(const Row& d, int f, int r) { return d[std::abs(f + r - 7)] + d[std::abs(f - r)]; }

void fill_white_row(int code, int (*opening)(int f, int r), int (*endgame)(int f, int r)) {
  for (int s = 0; s < 64; ++s) {
    int f = s % 8, r = s / 8;
    PieceSquare[code][s] = board::pack_score(opening(f, r), endgame(f, r));
  }
}

int pawn_opening(int f, int r) {
  static const Row pf = {-20, -8, -2, 5, 5, -2, -8, -20}, pr = {0, -3, -2, -1, 1, 2, 3, 0};
  return r == 0 || r == 7 ? 0 : pf[f] + pr[r];
}
int pawn_endgame(int f, int r) {
  static const Row ef = {-4, -6, -8, -10, -10, -8, -6, -4}, er = {0, -3, -3, -2, -1, 0, 2, 0};
  return r == 0 || r == 7 ? 0 : ef[f] + er[r];
}
int knight_opening(int f, int r) {
  static const Row nf = {-26, -10, 1, 5, 5, 1, -10, -26}, nr = {-32, -10, 6, 15, 21, 19, 10, -11};
  // The far corners override the sum, which would give only -26 - 11 = -37 there.
  return r == 7 && (f == 0 || f == 7) ? -120 : nf[f] + nr[r];
}
int knight_endgame(int f, int r) {
  static const Row nd = {2, 1, 0, -1, -2, -4, -7, -10}, nef = {-4, -1, 2, 4, 4, 2, -1, -4},
                   ner = {-10, -5, -2, 1, 3, 5, 2, -3};
  return diag(nd, f, r) + nef[f] + ner[r];
}
int king_opening(int f, int r) {
  static const Row kf = {40, 45, 15, -5, -5, 15, 45, 40}, kr = {4, 1, -2, -5, -10, -15, -25, -35};
  return kf[f] + kr[r];
}
// On e4 (f = 4, r = 3) the diagonals give 2 + 0, the file 15 and the rank 5, 22 in all; on a1 the
// sum is -73.
int king_endgame(int f, int r) {
  static const Row kd = {2, 0, -2, -5, -8, -12, -20, -30}, kef = {-15, 0, 10, 15, 15, 10, 0, -15},
                   ker = {-30, -5, 0, 5, 10, 5, 0, -10};
  return diag(kd, f, r) + kef[f] + ker[r];
}
int bishop_opening(int f, int r) {
  static const Row bd = {10, 5, 1, -3, -5, -7, -8, -12}, br = {-5, 0, 0, 0, 0, 0, 0, 0};
  return diag(bd, f, r) + br[r];
}
int bishop_endgame(int f, int r) {
  static const Row bed = {3, 2, 0, 0, -2, -2, -3, -3};
  return diag(bed, f, r);
}
// The unnamed rank stays in the signature because fill_white_row takes one function type for all
// pieces.
int rook_opening(int f, int) {
  static const Row rf = {-4, 0, 4, 8, 8, 4, 0, -4};
  return rf[f];
}
int rook_endgame(int, int r) {
  static const Row rer = {0, 0, 0, 0, 1, 1, 1, -2};
  return rer[r];
}
const Row queen_axis = {-2, 0, 1, 2, 2, 1, 0, -2};
int queen_opening(int f, int r) {
  static const Row qd = {3, 2, 1, 0, -2, -4, -7, -10};
  return diag(qd, f, r) + queen_axis[f] + queen_axis[r] - (r == 0 ? 5 : 0);
}
int queen_endgame(int f, int r) {
  static const Row qed = {1, 0, -1, -3, -4, -6, -8, -12};
  return diag(qed, f, r) + queen_axis[f] + queen_axis[r];
}

}  // namespace

// File rows must stay symmetric between the wings, or Black's values land on the wrong wing: 63 -
// s sends a Black pawn on e5 (36) to d4 (27), whose opening value of 4 counts as -4 for it.
void build_piece_square_table() {
  for (int s = 0; s < 64; ++s) PieceSquare[0][s] = PieceSquare[8][s] = 0;
  fill_white_row(board::W_PAWN, pawn_opening, pawn_endgame);
  fill_white_row(board::W_KNIGHT, knight_opening, knight_endgame);
  fill_white_row(board::W_LIGHT_BISHOP, bishop_opening, bishop_endgame);
  fill_white_row(board::W_DARK_BISHOP, bishop_opening, bishop_endgame);
  fill_white_row(board::W_ROOK, rook_opening, rook_endgame);
  fill_white_row(board::W_QUEEN, queen_opening, queen_endgame);
  fill_white_row(board::W_KING, king_opening, king_endgame);
  // Black rows: the white row negated and turned by half a turn (the white rows are
  // symmetric between the wings, so this mirrors the ranks).
  for (int code = 1; code <= 7; ++code)
    for (int s = 0; s < 64; ++s) PieceSquare[code + 8][s] = -PieceSquare[code][63 - s];
}

}  // namespace eval
