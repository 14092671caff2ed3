#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "board/bitops.h"
#include "eval/evaluate.h"
#include "eval/init.h"
#include "eval/kpk.h"
#include "eval/material_table.h"
#include "eval/pawn_structure.h"
#include "eval/score.h"
#include "eval_fixture.h"

using namespace board;
using namespace eval;
using eval_test::TestPosition;

namespace {

class PawnEndings : public eval_test::EvalTest {
 protected:
  void SetUp() override { clear_evaluation_tables(); }  // every evaluation takes its own path
};

int evaluated(const std::string& fen) {
  TestPosition t(fen);  // set-up evaluates with the full window
  return t.pos.state->eval;
}

TEST_F(PawnEndings, KpkKnownPositions) {
  using namespace sq;
  // King in front of its pawn: whoever has the opposition decides.
  EXPECT_TRUE(kpk_win(kpk_defender_to_move, E5, E7, E4));
  EXPECT_FALSE(kpk_win(kpk_attacker_to_move, E5, E7, E4));
  // A rook pawn with the defending king in the corner is drawn whoever moves.
  EXPECT_FALSE(kpk_win(kpk_attacker_to_move, B6, A8, A5));
  EXPECT_FALSE(kpk_win(kpk_defender_to_move, B6, A8, A5));
  // A pawn out of reach of the defending king runs home.
  EXPECT_TRUE(kpk_win(kpk_attacker_to_move, A1, H8, A4));
  EXPECT_FALSE(kpk_win(kpk_defender_to_move, A1, B6, A4));
}

// An independent solver: plain value iteration over every position of one pawn file with
// scalar move generation, until nothing changes.
class KpkSolver {
 public:
  explicit KpkSolver(int file) : file_(file) {
    for (bool changed = true; changed;) {
      changed = false;
      for (int r = 6; r >= 1; --r)
        for (int a = 0; a < 64; ++a)
          for (int d = 0; d < 64; ++d) {
            const int p = 8 * r + file_;
            if (!win(true, p, a, d) && legal(true, p, a, d) && attacker_wins(p, a, d)) changed = set(true, p, a, d);
            if (!win(false, p, a, d) && legal(false, p, a, d) && defender_loses(p, a, d)) changed = set(false, p, a, d);
          }
    }
  }
  bool win(bool attacker_to_move, int p, int a, int d) const { return table_[attacker_to_move][index(p, a, d)]; }
  static bool legal(bool attacker_to_move, int p, int a, int d) {
    if (a == d || a == p || d == p || distance(a, d) <= 1) return false;
    return !attacker_to_move || !pawn_attacks(p, d);
  }

 private:
  static int distance(int a, int b) { return std::max(std::abs(a % 8 - b % 8), std::abs(a / 8 - b / 8)); }
  static bool pawn_attacks(int p, int s) { return s / 8 == p / 8 + 1 && std::abs(s % 8 - p % 8) == 1; }
  static int index(int p, int a, int d) { return (p / 8) * 4096 + a * 64 + d; }
  bool set(bool side, int p, int a, int d) {
    table_[side][index(p, a, d)] = true;
    return true;
  }
  static std::vector<int> neighbours(int s) {
    std::vector<int> out;
    for (int df = -1; df <= 1; ++df)
      for (int dr = -1; dr <= 1; ++dr) {
        const int f = s % 8 + df, r = s / 8 + dr;
        if ((df || dr) && f >= 0 && f < 8 && r >= 0 && r < 8) out.push_back(8 * r + f);
      }
    return out;
  }
  // Whether a new queen or rook on q survives and leaves the defender a move or gives mate.
  static bool promotion_wins(int q, int a, int d) {
    if (distance(d, q) == 1 && distance(a, q) > 1) return false;  // taken at once
    for (bool queen : {true, false}) {
      auto attacked = [&](int s) {
        const int df = s % 8 - q % 8, dr = s / 8 - q / 8;
        const bool straight = df == 0 || dr == 0, diagonal = std::abs(df) == std::abs(dr);
        if (s == q || !(straight || (queen && diagonal))) return false;
        const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        for (int x = q + sf + 8 * sr; x != s; x += sf + 8 * sr)
          if (x == a) return false;
        return true;
      };
      bool can_move = false;
      for (int n : neighbours(d))
        if (n != q && distance(n, a) > 1 && !attacked(n)) can_move = true;
      if (can_move || attacked(d)) return true;
    }
    return false;
  }
  bool attacker_wins(int p, int a, int d) const {
    for (int n : neighbours(a))
      if (n != p && distance(n, d) > 1 && win(false, p, n, d)) return true;
    const int q = p + 8;
    if (q == a || q == d) return false;
    if (q / 8 == 7) return promotion_wins(q, a, d);
    if (win(false, q, a, d)) return true;
    return p / 8 == 1 && p + 16 != a && p + 16 != d && win(false, p + 16, a, d);
  }
  bool defender_loses(int p, int a, int d) const {
    bool any_move = false;
    for (int n : neighbours(d)) {
      if (distance(n, a) <= 1 || pawn_attacks(p, n)) continue;
      any_move = true;
      if (n == p || !win(true, p, a, n)) return false;  // takes the pawn, or reaches a draw
    }
    return any_move || pawn_attacks(p, d);  // no move: mate when in check, else stalemate
  }

  int file_;
  std::vector<bool> table_[2] = {std::vector<bool>(8 * 4096), std::vector<bool>(8 * 4096)};
};

TEST_F(PawnEndings, KpkBitbasesAgreeWithIndependentSearch) {
  for (int file = 0; file < 4; ++file) {
    const KpkSolver solver(file);
    for (int r = 1; r <= 6; ++r)
      for (int a = 0; a < 64; ++a)
        for (int d = 0; d < 64; ++d) {
          const int p = 8 * r + file;
          for (bool attacker : {true, false}) {
            if (!KpkSolver::legal(attacker, p, a, d)) continue;
            const uint8_t* table = attacker ? kpk_attacker_to_move : kpk_defender_to_move;
            ASSERT_EQ(kpk_win(table, a, d, p), solver.win(attacker, p, a, d))
                << "attacker " << a << " defender " << d << " pawn " << p << (attacker ? " attacker" : " defender")
                << " to move";
            // The mirrored file holds the same answer.
            ASSERT_EQ(kpk_win(table, a ^ 7, d ^ 7, p ^ 7), solver.win(attacker, p, a, d));
          }
        }
  }
}

TEST_F(PawnEndings, KingAndPawnAgainstKing) {
  // Won with Black to move: 250 + 75 per rank advanced + White's piece-square endgame sum.
  TestPosition won("8/4k3/8/4K3/4P3/8/8/8 b - -");
  EXPECT_EQ(won.pos.state->eval, -(250 + 75 * 3 + endgame_half(won.pos.state->pst)));
  EXPECT_EQ(won.pos.state->lazy_count, 1);
  EXPECT_EQ(evaluated("8/4k3/8/4K3/4P3/8/8/8 w - -"), 0);
  EXPECT_EQ(evaluated("k7/8/1K6/P7/8/8/8/8 w - -"), 0);
  EXPECT_EQ(evaluated("k7/8/1K6/P7/8/8/8/8 b - -"), 0);
  // The same endings with the colours exchanged.
  TestPosition black_wins("8/8/8/4p3/4k3/8/4K3/8 w - -");
  EXPECT_EQ(black_wins.pos.state->eval, -(250 + 75 * 3 - endgame_half(black_wins.pos.state->pst)));
  EXPECT_EQ(evaluated("8/8/8/4p3/4k3/8/4K3/8 b - -"), 0);
}

// The pawn-ending score before the runaway bonus: material and pawn entry endgame halves.
int base_value(const Position& pos) {
  PawnEntry e;
  build_pawn_entry(pos, e);
  const MaterialProbe m = material_lookup(pos);
  return (m.value + endgame_half(packed_add(e.score, pos.state->pst))) * m.scale / 128;
}

TEST_F(PawnEndings, RunawayPawn) {
  // e6 cannot be caught by the king on a1; h5 is not beyond Black's fourth rank.
  TestPosition runs("8/8/4P3/7p/8/8/8/k5K1 b - -");
  EXPECT_EQ(runs.pos.state->eval, -(base_value(runs.pos) + 50 * (5 + 3)));
  // With the king inside the square there is no bonus.
  TestPosition caught("3k4/8/4P3/7p/8/8/3K4/8 b - -");
  EXPECT_EQ(caught.pos.state->eval, -base_value(caught.pos));
}

TEST_F(PawnEndings, NoPawnsNoWinAndOnlyPawnAttacks) {
  // White's king is better placed, but without pawns that wins nothing.
  EXPECT_EQ(evaluated("8/8/8/3K4/8/8/8/k7 w - -"), 0);

  TestPosition t("8/8/3k4/8/2P1p3/8/8/4K3 w - -");
  const PositionState& st = *t.pos.state;
  EXPECT_EQ(st.white_attacks, king_attacks[sq::E1] | square_bit[sq::B5] | square_bit[sq::D5]);
  EXPECT_EQ(st.black_attacks, king_attacks[sq::D6] | square_bit[sq::D3] | square_bit[sq::F3]);
  EXPECT_EQ(st.white_xray_blockers | st.black_xray_blockers, 0u);
  EXPECT_EQ(st.white_king_checkers | st.black_king_checkers, 0u);
}

}  // namespace
