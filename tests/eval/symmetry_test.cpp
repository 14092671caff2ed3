/*
 * Checks that a position and its colour-mirrored twin evaluate to the same number, on positions
 * from EPD files and along seeded random games. The games also use the attack fields left by
 * evaluate to reject illegal moves, then compare those fields with a fresh compute_attacks. Both
 * tests pass their scores to one helper, which sets up the mirror and skips the one material
 * combination that is scored unevenly.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "eval/init.h"
#include "eval_fixture.h"

using namespace board;
using namespace eval;
using eval_test::TestPosition;

namespace {

class ColourSymmetry : public eval_test::EvalTest {};

// Two knights against a king with pawns is the one combination the material table scores
// differently for the two colours.
bool two_knights_against_pawns(const Position& pos) {
  // The colour argument is itself an index into piece_bb, for all pieces of that side, and adding
  // a piece type gives that type's bitboard. Equality with knights plus king therefore rules out
  // any other piece.
  auto only_two_knights = [&](int colour) {
    return popcount(pos.piece_bb[colour + KNIGHT]) == 2 &&
           pos.piece_bb[colour] == (pos.piece_bb[colour + KNIGHT] | pos.piece_bb[colour + KING]);
  };
  auto only_pawns = [&](int colour) {
    return pos.piece_bb[colour + PAWN] &&
           pos.piece_bb[colour] == (pos.piece_bb[colour + PAWN] | pos.piece_bb[colour + KING]);
  };
  return (only_two_knights(ALL_WHITE) && only_pawns(ALL_BLACK)) || (only_two_knights(ALL_BLACK) && only_pawns(ALL_WHITE));
}

// A failed ASSERT_EQ returns from this helper only, so the caller carries on with its next
// position.
void expect_symmetric(const Position& pos, int eval, const std::string& fen) {
  if (two_knights_against_pawns(pos)) return;
  const std::string mirror = eval_test::mirrored_fen(fen);
  TestPosition m(mirror);
  ASSERT_EQ(m.pos.state->eval, eval) << fen << "  mirrored: " << mirror;
}

TEST_F(ColourSymmetry, TestDataPositions) {
  for (const char* file : {"perft.epd", "perft_marcel.epd", "wac.epd", "bk.epd"})
    for (const std::string& fen : eval_test::epd_positions(file)) {
      TestPosition t(fen);
      expect_symmetric(t.pos, t.pos.state->eval, fen);
    }
}

// Random games from the initial position: every evaluated position is compared with its
// mirror, and the attack fields of every full evaluation with compute_attacks.
TEST_F(ColourSymmetry, RandomGames) {
  std::mt19937 rng(20240611);
  TestPosition t("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0");
  Position& pos = t.pos;
  int positions = 0;
  for (int game = 0; game < 40; ++game) {
    clear_evaluation_tables();
    eval_test::set_fen(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0");
    for (int ply = 0; ply < 300; ++ply) {
      ScoredMove list[MAX_MOVES];
      ScoredMove* end = generate_all(pos, list);
      std::vector<Move> moves;
      for (ScoredMove* m = list; m != end; ++m) moves.push_back(Move(*m & MOVE_MASK));
      std::shuffle(moves.begin(), moves.end(), rng);
      bool moved = false;
      for (Move m : moves) {
        make_move_uncounted(pos, m);
        evaluate(pos, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, m);
        const PositionState& st = *pos.state;
        // The side to move has already changed here: White to move means Black has just moved, so
        // Black's king must not stand attacked. The fields read are those evaluate has just
        // filled, which is why it runs before this test.
        const bool illegal = pos.white_to_move ? (st.white_attacks & square_bit[pos.black_king_sq])
                                               : (st.black_attacks & square_bit[pos.white_king_sq]);
        if (illegal) {
          unmake_move_by_side(pos, m);
          continue;
        }
        moved = true;
        break;
      }
      if (!moved || pos.state->rule50 >= 100 || pos.ply > 250) break;
      const PositionState& st = *pos.state;
      // A copy is needed because st refers to the live state, which compute_attacks overwrites;
      // without it the fields would be compared with themselves.
      const PositionState fields = st;
      compute_attacks(pos);
      ASSERT_EQ(fields.white_attacks, st.white_attacks) << eval_test::fen_of(pos);
      ASSERT_EQ(fields.black_attacks, st.black_attacks) << eval_test::fen_of(pos);
      ASSERT_EQ(fields.white_king_checkers, st.white_king_checkers) << eval_test::fen_of(pos);
      ASSERT_EQ(fields.black_king_checkers, st.black_king_checkers) << eval_test::fen_of(pos);
      ASSERT_EQ(fields.white_xray_blockers, st.white_xray_blockers) << eval_test::fen_of(pos);
      ASSERT_EQ(fields.black_xray_blockers, st.black_xray_blockers) << eval_test::fen_of(pos);
      expect_symmetric(pos, st.eval, eval_test::fen_of(pos));
      ++positions;
    }
  }
  // Keeps the test from passing on games that end almost at once: 40 games must average more than
  // 50 compared positions.
  EXPECT_GT(positions, 2000);
}

}  // namespace
