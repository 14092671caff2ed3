// eval/kpk.cpp: retrograde analysis of king and pawn against king.  Pawn moves cannot be
// undone, so the pawn squares are solved from the seventh rank down; for one pawn square
// the king moves are iterated to a fixed point, with the defender's squares of every
// attacker-king square held as one bitboard so each step is a handful of shifts.
#include "eval/kpk.h"

#include <cstring>

#include "board/tables.h"

namespace eval {

using namespace board;

uint8_t kpk_attacker_to_move[KPK_SIZE];
uint8_t kpk_defender_to_move[KPK_SIZE];

namespace {

// Squares a king step away from some square of b.
Bitboard king_neighbours(Bitboard b) {
  const Bitboard sideways = ((b & ~FILE_H) << 1) | ((b & ~FILE_A) >> 1);
  const Bitboard row = b | sideways;
  return sideways | (row << 8) | (row >> 8);
}

// Attacks of a rook or queen on q when only square a blocks (the defending king does not
// block its own escape along the line).
Bitboard slider_attacks(Square q, Square a, bool diagonals) {
  static constexpr int straight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  static constexpr int diagonal[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  Bitboard out = 0;
  for (int kind = 0; kind < (diagonals ? 2 : 1); ++kind)
    for (const auto& d : kind ? diagonal : straight)
      for (int f = file_of(q) + d[0], r = rank_of(q) + d[1]; f >= 0 && f < 8 && r >= 0 && r < 8; f += d[0], r += d[1]) {
        out |= square_bit[make_square(f, r)];
        if (make_square(f, r) == a) break;
      }
  return out;
}

// Whether promoting on q (attacker king on a, defender to move on d) wins: some promotion
// to queen or rook that the defender can neither capture nor answer with stalemate.
bool promotion_wins(Square q, Square a, Square d) {
  for (bool queen : {true, false}) {
    if ((king_attacks[d] & square_bit[q]) && !(king_attacks[a] & square_bit[q])) continue;  // captured
    const Bitboard covered = slider_attacks(q, a, queen) | king_attacks[a] | square_bit[a] | square_bit[q];
    const bool in_check = covered & square_bit[d];
    if ((king_attacks[d] & ~covered) || in_check) return true;
  }
  return false;
}

struct Solution {
  Bitboard attacker_to_move[64];  // by attacker king: defender squares that lose
  Bitboard defender_to_move[64];
};
Solution solved[64];  // by pawn square (ranks 2-7)

void solve_pawn_square(Square p) {
  const Bitboard pawn = square_bit[p];
  const Bitboard pawn_checks = white_pawn_attacks[p];
  Bitboard legal_attacker[64], legal_defender[64], defender_targets[64], forced[64];
  for (Square a = 0; a < 64; ++a) {
    const Bitboard near_a = king_attacks[a] | square_bit[a];
    legal_defender[a] = a == p ? 0 : ~(near_a | pawn);
    legal_attacker[a] = a == p ? 0 : ~(near_a | pawn | pawn_checks);
    // The defender may take the pawn when the attacking king does not guard it; that
    // square then counts as a draw because no win set ever holds the pawn's square.
    defender_targets[a] = ~(near_a | pawn_checks | ((king_attacks[a] & pawn) ? pawn : 0));

    // Wins by a pawn move, which do not depend on the iteration below.
    forced[a] = 0;
    if (a == p) continue;
    const Square q = p + 8;
    if (q == a) continue;
    if (rank_of(p) == 6) {
      for (Bitboard ds = legal_attacker[a] & ~square_bit[q]; ds; ds &= ds - 1) {
        const Square d = __builtin_ctzll(ds);
        if (promotion_wins(q, a, d)) forced[a] |= square_bit[d];
      }
    } else {
      forced[a] |= solved[q].defender_to_move[a] & ~square_bit[q];
      if (rank_of(p) == 1 && p + 16 != a) forced[a] |= solved[p + 16].defender_to_move[a] & ~square_bit[q];
    }
    forced[a] &= legal_attacker[a];
  }

  Solution& s = solved[p];
  for (Square a = 0; a < 64; ++a) {
    s.attacker_to_move[a] = forced[a];
    s.defender_to_move[a] = 0;
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (Square a = 0; a < 64; ++a) {
      if (a == p) continue;
      // Every defender move must reach a lost square; no move at all wins only when in check.
      const Bitboard escapes = defender_targets[a] & ~s.attacker_to_move[a];
      const Bitboard lost = legal_defender[a] & ~king_neighbours(escapes) &
                            (king_neighbours(defender_targets[a]) | pawn_checks);
      if (lost != s.defender_to_move[a]) {
        s.defender_to_move[a] = lost;
        changed = true;
      }
    }
    for (Square a = 0; a < 64; ++a) {
      if (a == p) continue;
      Bitboard won = forced[a];
      for (Bitboard to = king_attacks[a] & ~pawn; to; to &= to - 1) won |= s.defender_to_move[__builtin_ctzll(to)];
      won &= legal_attacker[a];
      if (won != s.attacker_to_move[a]) {
        s.attacker_to_move[a] = won;
        changed = true;
      }
    }
  }
}

}  // namespace

void build_kpk_bitbases() {
  for (Square p = 55; p >= 8; --p) solve_pawn_square(p);
  std::memset(kpk_attacker_to_move, 0, sizeof kpk_attacker_to_move);
  std::memset(kpk_defender_to_move, 0, sizeof kpk_defender_to_move);
  for (Square p = 8; p < 56; ++p)
    for (Square a = 0; a < 64; ++a)
      for (Square d = 0; d < 64; ++d) {
        const int index = 384 * a + 6 * d + rank_of(p) - 1;
        if (solved[p].attacker_to_move[a] >> d & 1) kpk_attacker_to_move[index] |= uint8_t(1 << file_of(p));
        if (solved[p].defender_to_move[a] >> d & 1) kpk_defender_to_move[index] |= uint8_t(1 << file_of(p));
      }
}

}  // namespace eval
