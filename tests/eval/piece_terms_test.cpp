#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/bitops.h"
#include "eval/material_table.h"
#include "eval/pawn_structure.h"
#include "eval/piece_terms.h"
#include "eval/score.h"
#include "eval_fixture.h"

using namespace board;
using namespace eval;
using eval_test::TestPosition;

namespace {

class PieceTermsTest : public eval_test::EvalTest {};

struct Result {
  PieceTerms terms;
  AttackFields fields;
  uint8_t xray_from[2][64];
};

// Runs the piece terms on the set-up position with local attack fields.
void run_terms(const Position& pos, Result& r) {
  PawnEntry pawns;
  build_pawn_entry(pos, pawns);
  r.fields = AttackFields{{}, {}, {}, {r.xray_from[WHITE], r.xray_from[BLACK]}};
  r.terms = evaluate_piece_terms(pos, pawns, material_lookup(pos).flags, r.fields);
}

struct TermCase {
  const char* name;
  const char* fen;
  int opening, endgame;
};

// Hand-worked sums of the per-piece group (mobility and file terms included).
const TermCase piece_cases[] = {
    // Rook a1: 11 squares (22, 33), next to its king (3, 1), open file with nothing ahead (23, 16).
    {"RookOnOpenFile", "4k3/8/8/8/8/8/8/R3K3 w - -", 48, 50},
    // Half open against a5, which no pawn can come back to defend: (8, 11) for the file,
    // 8 squares, the king, and an undefended pawn attacked (2, 3).
    {"RookAgainstLonePawn", "4k3/8/8/p7/8/8/8/R3K3 w - -", 29, 39},
    // With b6 backing a5 only (3, 6) for the file; a5 is no longer a mobility square.
    {"RookAgainstBackedPawn", "4k3/8/1p6/p7/8/8/8/R3K3 w - -", 20, 28},
    // Bishop a7 shut in by b6 and c7: (5, 5) mobility, (2, 2) for enemy pawns on its colour,
    // (80, 80) trapped.
    {"BishopTrappedTwice", "4k3/B1p5/1p6/8/8/8/8/4K3 w - -", -77, -77},
    // Only b6: trapped once, and b6 is an undefended target on its colour.
    {"BishopTrappedOnce", "4k3/B7/1p6/8/8/8/8/4K3 w - -", -33, -30},
    // Knight e5 on a pawn-defended outpost next to the enemy king's zone: (14, 16) of the
    // total, plus four forward squares (24, 32).
    {"KnightOutpost", "4k3/8/8/4N3/3P4/8/8/4K3 w - -", 38, 48},
    // A pawn fork on c4 and e4 costs each piece and adds (15, 25) for two threats.
    {"TwoPiecesAttackedByPawn", "4k3/8/8/3p4/2N1B3/8/8/4K3 w - -", 24, 17},
};

TEST_F(PieceTermsTest, WorkedPieceTerms) {
  for (const TermCase& c : piece_cases) {
    TestPosition t(c.fen);
    Result r;
    run_terms(t.pos, r);
    EXPECT_EQ(opening_half(r.terms.pieces), c.opening) << c.name;
    EXPECT_EQ(endgame_half(r.terms.pieces), c.endgame) << c.name;
  }
}

TEST_F(PieceTermsTest, KingSafetyWeighsByRemainingPieces) {
  // Black's king on e8 without pawns has shelter 115 + 4 + 25 = 144, counted by 1/8 for White's
  // one rook; White's king is safe because Black has no pieces at all.
  TestPosition t("4k3/8/8/8/8/8/8/R3K3 w - -");
  Result r;
  run_terms(t.pos, r);
  EXPECT_EQ(r.terms.king_safety, S(144 / 8, 0));
}

TEST_F(PieceTermsTest, PassedPawnTerms) {
  const TermCase cases[] = {
      // e7 free and no own blocker; the black king on e8 blocks and contests the path.
      {"BlockedByKing", "4k3/8/4P3/8/8/8/8/4K3 w - -", 6, 10},
      {"KingBeside", "3k4/8/4P3/8/8/8/8/4K3 w - -", 21, 40},
  };
  for (const TermCase& c : cases) {
    TestPosition t(c.fen);
    Result r;
    run_terms(t.pos, r);
    EXPECT_EQ(opening_half(r.terms.passed), c.opening) << c.name;
    EXPECT_EQ(endgame_half(r.terms.passed), c.endgame) << c.name;
  }
}

TEST_F(PieceTermsTest, QueenPinMarksTheBlocker) {
  TestPosition t("4k3/8/2n5/8/Q7/8/8/4K3 w - -");
  Result r;
  run_terms(t.pos, r);
  EXPECT_EQ(r.fields.xray_blockers[WHITE], square_bit[sq::C6]);
  EXPECT_EQ(r.xray_from[WHITE][sq::C6], sq::A4);
}

// The terms must leave the same attack, check and x-ray information as compute_attacks.
TEST_F(PieceTermsTest, AttackFieldsMatchComputeAttacks) {
  int compared = 0;
  for (const char* file : {"perft.epd", "wac.epd", "bk.epd"}) {
    for (const std::string& fen : eval_test::epd_positions(file)) {
      TestPosition t(fen);
      Result r;
      run_terms(t.pos, r);
      compute_attacks(t.pos);
      const PositionState& st = *t.pos.state;
      ASSERT_EQ(r.fields.attacks[WHITE], st.white_attacks) << fen;
      ASSERT_EQ(r.fields.attacks[BLACK], st.black_attacks) << fen;
      ASSERT_EQ(r.fields.king_checkers[WHITE], st.white_king_checkers) << fen;
      ASSERT_EQ(r.fields.king_checkers[BLACK], st.black_king_checkers) << fen;
      ASSERT_EQ(r.fields.xray_blockers[WHITE], st.white_xray_blockers) << fen;
      ASSERT_EQ(r.fields.xray_blockers[BLACK], st.black_xray_blockers) << fen;
      for (Bitboard b = st.white_xray_blockers; b; b &= b - 1)
        ASSERT_EQ(r.xray_from[WHITE][lowest_square(b)], t.pos.white_xray_from[lowest_square(b)]) << fen;
      for (Bitboard b = st.black_xray_blockers; b; b &= b - 1)
        ASSERT_EQ(r.xray_from[BLACK][lowest_square(b)], t.pos.black_xray_from[lowest_square(b)]) << fen;
      ++compared;
    }
  }
  EXPECT_GT(compared, 300);
}

}  // namespace
