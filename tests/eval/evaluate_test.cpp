/*
 * Checks the evaluation of whole positions: caching, lazy exits, special endings, damping and the
 * text description. Constructing a TestPosition already evaluates it, so a test can read the
 * result from pos.state, or call evaluate again with another window, move or thread. Finished
 * scores go into a per-thread cache, which has to be cleared before a position can be computed
 * afresh. Tests that change triplebase_hook or piece_values put them back at their end, since both
 * are global.
 */
#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/history.h"
#include "board/make_move.h"
#include "eval/describe.h"
#include "eval/eval_cache.h"
#include "eval/evaluate.h"
#include "eval/init.h"
#include "eval/material_table.h"
#include "eval/score.h"
#include "eval_fixture.h"

using namespace board;
using namespace eval;
using eval_test::TestPosition;

namespace {

class Evaluate : public eval_test::EvalTest {
 protected:
  void SetUp() override { clear_evaluation_tables(); }
};

// White's view of a set-up position's evaluation.
int white_view(const std::string& fen) {
  // The constructor evaluates, so a score cached under the same key would otherwise come back
  // instead of a new one. state->eval is from the side to move, hence the sign change for Black.
  clear_eval_cache();
  TestPosition t(fen);
  return t.pos.white_to_move ? t.pos.state->eval : -t.pos.state->eval;
}

TEST_F(Evaluate, CacheAnswersTheSecondTime) {
  TestPosition t("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
  const PositionState& st = *t.pos.state;
  EXPECT_EQ(st.lazy_count, 0);
  int cached;
  ASSERT_TRUE(eval_cache_of(t.pos).probe(st.key, cached));
  EXPECT_EQ(cached, st.eval);

  // A stored score is taken as it is, and the positional part follows from it.
  eval_cache_of(t.pos).store(st.key, 123);
  evaluate(t.pos, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
  EXPECT_EQ(st.eval, 123);
  EXPECT_EQ(st.lazy_count, 0);
  EXPECT_EQ(st.positional_eval, 123 - material_lookup(t.pos).value);
  EXPECT_EQ(st.eval_exact, 0);
  eval_cache_of(t.pos).store(st.key, 20000);
  // Only the stored number differs from the call before, so eval_exact follows from the score
  // itself: 0 at 123, 1 at 20000.
  evaluate(t.pos, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
  EXPECT_EQ(st.eval_exact, 1);
}

// Each search thread has its own cache, and clearing empties all of them.
TEST_F(Evaluate, EachThreadHasItsOwnCache) {
  TestPosition t("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
  const uint64_t key = t.pos.state->key;
  // Set-up has already stored this key; left there, it would spoil the check that eval_caches[0]
  // does not hold it.
  clear_eval_cache();
  t.pos.thread_index = 5;
  evaluate(t.pos, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
  int cached;
  EXPECT_TRUE(eval_caches[5].probe(key, cached));
  EXPECT_FALSE(eval_caches[0].probe(key, cached));
  clear_eval_cache();
  EXPECT_FALSE(eval_caches[5].probe(key, cached));
  t.pos.thread_index = 0;
}

TEST_F(Evaluate, LazyExitOnlyFarOutsideTheWindow) {
  TestPosition t("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
  const Move m = make_move_code(sq::F1, sq::C4);
  make_move_uncounted(t.pos, m);
  const PositionState& st = *t.pos.state;
  const PositionState& prev = t.pos.state[-1];

  evaluate(t.pos, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, m);
  EXPECT_EQ(st.lazy_count, 0);
  const int full = st.eval;

  // The full score was just cached and would answer the next call before a lazy exit could happen.
  clear_eval_cache();
  // The window (10000, 10001) for White leaves Black's estimate far above -10000.
  evaluate(t.pos, 10000, 10001, m);
  EXPECT_EQ(st.lazy_count, 1);
  const int32_t d = packed_sub(PieceSquare[W_LIGHT_BISHOP][sq::C4], PieceSquare[W_LIGHT_BISHOP][sq::F1]);
  // The estimate is the parent's positional part plus the bishop's piece-square change from f1 to
  // c4, blended by the low byte of material. Both are White's view, so eval negates the sum for
  // Black to move.
  const int g = prev.positional_eval + blend(d, st.material & 0xFF);
  EXPECT_EQ(st.positional_eval, g);
  EXPECT_EQ(st.eval, -(material_lookup(t.pos).value + g));
  int cached;
  EXPECT_FALSE(eval_cache_of(t.pos).probe(st.key, cached));  // estimates are never stored
  const Bitboard attacks = st.black_attacks;
  compute_attacks(t.pos);
  EXPECT_EQ(attacks, st.black_attacks);

  // A window around the estimate asks for the real thing.
  const int estimate = st.eval;
  // The window is in White's view while st.eval is Black's, hence the negation: an estimate of -37
  // gives the window 27 to 47.
  evaluate(t.pos, -estimate - 10, -estimate + 10, m);
  EXPECT_EQ(st.lazy_count, 0);
  EXPECT_EQ(st.eval, full);
}

TEST_F(Evaluate, GainOfAQuietMoveIsRecorded) {
  // The check at the end assumes a stored 0 to start from: a gain of 12 then reads 12, one of -12
  // reads -1.
  reset_max_gain();
  TestPosition t("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
  const Move m = make_move_code(sq::F1, sq::C4);
  make_move_uncounted(t.pos, m);
  evaluate(t.pos, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, m);
  const int gain = t.pos.state->positional_eval - t.pos.state[-1].positional_eval;
  const int16_t stored = max_gain[0][W_LIGHT_BISHOP][sq::F1 * 64 + sq::C4];
  EXPECT_EQ(stored, gain >= 0 ? gain : -1);  // below the stored 0 it only decays by one
}

TEST_F(Evaluate, BishopAndKnightDriveTheKingToTheRightCorner) {
  // Light-square bishop: a8 and h1 are the mating corners.
  const int corner = white_view("k7/8/8/8/8/8/8/1N2KB2 w - -");
  const int centre = white_view("8/8/8/3k4/8/8/8/1N2KB2 w - -");
  const int wrong_corner = white_view("7k/8/8/8/8/8/8/1N2KB2 w - -");
  EXPECT_GT(corner, centre);
  EXPECT_GT(corner, wrong_corner);
  EXPECT_GT(centre, 0);
}

TEST_F(Evaluate, DrawnEndingsWithALoneMinorPiece) {
  EXPECT_EQ(white_view("1k6/P7/8/8/8/8/8/4K1N1 b - -"), 0);   // knight, a7 pawn, king on b8
  EXPECT_EQ(white_view("6k1/8/8/8/7P/8/8/4KB2 w - -"), 0);    // light bishop, h-pawn, king near h8
  EXPECT_GT(white_view("6k1/8/8/8/7P/8/8/2B1K3 w - -"), 100);  // the dark bishop controls h8
  EXPECT_EQ(white_view("6k1/8/8/8/8/8/8/3BK3 w - -"), 0);     // a lone minor piece without pawns
  // The mirrored cases for Black.
  EXPECT_EQ(white_view("4k1n1/8/8/8/8/8/p7/1K6 w - -"), 0);
  EXPECT_EQ(white_view("4kb2/8/8/7p/8/8/8/6K1 b - -"), 0);
  EXPECT_LT(white_view("2b1k3/8/8/7p/8/8/8/6K1 b - -"), -100);
}

TEST_F(Evaluate, FiftyMoveDamping) {
  const std::string fen = "4k3/8/8/8/8/8/PPP5/R3K3 w - - ";
  const int fresh = white_view(fen + "0");
  EXPECT_EQ(white_view(fen + "50"), fresh);
  // Multiplied before dividing, as 14 / 64 alone is 0 in integers; a fresh score of 640 would give
  // 140.
  EXPECT_EQ(white_view(fen + "100"), 14 * fresh / 64);
}

// White's king on f7 covers g7 and g8, and the h7 pawn is stopped by h6, so Black has no move and
// is not in check.
TEST_F(Evaluate, StalemateWithOnlyBlockedPawns) {
  EXPECT_EQ(white_view("7k/5K1p/7P/8/8/3Q4/8/8 b - -"), 0);
  // With White to move nothing is stalemated.
  EXPECT_GT(white_view("7k/5K1p/7P/8/8/3Q4/8/8 w - -"), 500);
}

TEST_F(Evaluate, TriplebaseAnswer) {
  const TriplebaseHook saved = triplebase_hook;
  triplebase_hook = {[] { return true; }, [](Position&, int& value) { value = 1; return true; }};
  TestPosition t("4k3/8/8/8/8/8/8/R3K1N1 w - -");
  t.pos.ply = 10;
  // Set-up evaluated before ply was changed, so the cache is emptied to make the next call probe
  // again.
  clear_eval_cache();
  evaluate(t.pos, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
  const PositionState& st = *t.pos.state;
  // With ply 10 this is 21000 - 64 * 18 = 19848, plus the material value.
  EXPECT_EQ(st.eval, 21000 - 64 * (2 * 4 + 10) + material_lookup(t.pos).value);
  EXPECT_EQ(st.lazy_count, 1);
  EXPECT_EQ(st.eval_exact, 1);
  EXPECT_EQ(st.positional_eval, 0);
  // Five men blocked into four still probe; six do not.
  triplebase_hook = {[] { return true; }, [](Position&, int& value) { value = 0; return true; }};
  clear_eval_cache();
  // This board and the next differ only in White's pawn: on d4 it is locked against d5 and the
  // hook's 0 becomes the score, on e4 it is not and the normal evaluation stands.
  TestPosition blocked("4k3/8/8/3p4/3P4/8/8/R3K1N1 w - -");
  EXPECT_EQ(blocked.pos.state->eval, 0);
  TestPosition six("4k3/8/8/3p4/4P3/8/8/R3K1N1 w - -");
  EXPECT_NE(six.pos.state->eval, 0);
  triplebase_hook = saved;
}

TEST_F(Evaluate, PieceValueChangeRebuildsAndForgetsScores) {
  TestPosition t("4k3/8/8/8/8/8/4P3/4K3 w - -");
  int cached;
  ASSERT_TRUE(eval_cache_of(t.pos).probe(t.pos.state->key, cached));
  piece_values.pawn = 200;
  piece_values_changed();
  EXPECT_FALSE(eval_cache_of(t.pos).probe(t.pos.state->key, cached));
  EXPECT_EQ(material_lookup(t.pos).value, 62);
  piece_values = PieceValueSettings{};
  piece_values_changed();
}

TEST_F(Evaluate, NewGameClearsCacheAndPawnHash) {
  TestPosition t("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
  int cached;
  PawnEntry pawns;
  ASSERT_TRUE(eval_cache_of(t.pos).probe(t.pos.state->key, cached));
  // The slot is copied whatever it holds; entry_is_valid tells whether it belongs to this pawn
  // key.
  read_pawn_slot(t.pos.state->pawn_key, pawns);
  ASSERT_TRUE(entry_is_valid(pawns, t.pos.state->pawn_key));
  clear_evaluation_tables();
  EXPECT_FALSE(eval_cache_of(t.pos).probe(t.pos.state->key, cached));
  read_pawn_slot(t.pos.state->pawn_key, pawns);
  EXPECT_FALSE(entry_is_valid(pawns, t.pos.state->pawn_key));
}

}  // namespace

namespace {

TEST_F(Evaluate, DescriptionEndsWithTheStaticEvaluation) {
  for (const char* fen : {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq -",
                          "8/4k3/8/4K3/4P3/8/8/8 b - -", "4k3/8/8/8/8/8/8/1N2KB2 w - - 70"}) {
    TestPosition t(fen);
    const std::string text = describe_evaluation(t.pos);
    const std::string last = "static eval " + std::to_string(t.pos.state->eval) + " (side to move)\n";
    // Sizes are unsigned, so a text shorter than last would make the subtraction below wrap
    // around.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << fen << "\n" << text;
    EXPECT_NE(text.find("material"), std::string::npos);
  }
}

}  // namespace
