#include <gtest/gtest.h>

#include "board/history.h"
#include "eval/gain.h"
#include "search/picker.h"
#include "search/search_options.h"

using namespace board;
using namespace board::sq;
using namespace search;

namespace {

TEST(History, RewardAndPenaltyMoveTowardsTheEnds) {
  const struct { int start, depth, rewarded, penalised; } cases[] = {
      {2048, 10, 4518, 1968},
      {2048, 2, 2048 + (63232 * 2 >> 8), 2048 - (4096 >> 8)},
      {0, 16, 0xFF00 * 16 >> 8, 0},
      {0xFF00, 250, 0xFF00, 0xFF00 - (0xFF00 * 250 >> 8)},  // deepest iteration: stays in 16 bits
      {2048, 250, 2048 + (63232 * 250 >> 8), 2048 - (2048 * 250 >> 8)},
  };
  Position p{};
  p.thread_index = 3;
  for (const auto& c : cases) {
    reset_history();
    history[3][W_KNIGHT][F3] = uint16_t(c.start);
    history_reward(p, W_KNIGHT, F3, c.depth);
    EXPECT_EQ(history[3][W_KNIGHT][F3], c.rewarded) << c.start << " at depth " << c.depth;
    history[3][W_KNIGHT][F3] = uint16_t(c.start);
    history_penalty(p, W_KNIGHT, F3, c.depth);
    EXPECT_EQ(history[3][W_KNIGHT][F3], c.penalised) << c.start << " at depth " << c.depth;
    // Only the position's own thread's table changes.
    EXPECT_EQ(history[0][W_KNIGHT][F3], 2048);
  }
  reset_history();
}

TEST(Killers, NewQuietMovePushesTheFirstKillerDown) {
  PositionState st{};
  const Move a = make_move_code(G1, F3), b = make_move_code(B1, C3), c = make_move_code(E2, E4);
  update_killers(st, Move(a | MARK_BIT));  // a list word's check mark is not part of the move
  EXPECT_EQ(st.killer1, a);
  EXPECT_EQ(st.killer2, 0);
  update_killers(st, b);
  update_killers(st, b);  // already first: nothing moves
  EXPECT_EQ(st.killer1, b);
  EXPECT_EQ(st.killer2, a);
  update_killers(st, c);
  EXPECT_EQ(st.killer1, c);
  EXPECT_EQ(st.killer2, b);
}

TEST(Killers, QuietMovesAreThoseThatTakeNothingAndAreNoPromotionOrEnPassant) {
  EXPECT_TRUE(is_quiet_move(make_move_code(G1, F3), EMPTY));
  EXPECT_TRUE(is_quiet_move(make_move_code(E1, G1, FLAG_CASTLE), EMPTY));
  EXPECT_FALSE(is_quiet_move(make_move_code(G1, F3), B_PAWN));
  EXPECT_FALSE(is_quiet_move(make_move_code(E5, D6, FLAG_EP), EMPTY));
  EXPECT_FALSE(is_quiet_move(make_move_code(A7, A8, FLAG_PROMO_KNIGHT), EMPTY));
  EXPECT_FALSE(is_quiet_move(make_move_code(A7, A8, FLAG_PROMO_QUEEN), EMPTY));
}

// The gain of a move is read between the state before it and the state after it.
class Gain : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_max_gain();
    p.thread_index = 2;
    p.state = &states[1];
  }
  void TearDown() override { reset_max_gain(); }
  // Scores the move of side Us as made: the piece stands on the destination, the other
  // side is to move, White's positional score went from before to after.
  template <Color Us> int16_t record(Move m, int piece, int before, int after) {
    p.board[move_to(m)] = uint8_t(piece);
    p.white_to_move = Us == BLACK;
    states[0].positional_eval = before;
    states[1].positional_eval = after;
    eval::record_gain(p, m);
    return max_gain[2][piece][m & 0xFFF];
  }
  Position p{};
  PositionState states[2]{};
};

TEST_F(Gain, RemembersTheBestGainAndDecaysByOne) {
  const Move m = make_move_code(G1, F3);
  EXPECT_EQ(record<WHITE>(m, W_KNIGHT, 10, 40), 30);
  EXPECT_EQ(record<WHITE>(m, W_KNIGHT, 10, 15), 29);  // disappointing: down by exactly one
  EXPECT_EQ(record<WHITE>(m, W_KNIGHT, 10, 39), 29);  // equal counts as reaching it
  EXPECT_EQ(record<WHITE>(m, W_KNIGHT, 0, 50), 50);
  EXPECT_EQ(max_gain[0][W_KNIGHT][m & 0xFFF], 0);     // other threads keep their own

  // For Black a fall of White's positional score is the gain.
  const Move n = make_move_code(G8, F6);
  EXPECT_EQ(record<BLACK>(n, B_KNIGHT, 40, 10), 30);
  EXPECT_EQ(record<BLACK>(n, B_KNIGHT, 10, 40), 29);
  EXPECT_EQ(max_gain[2][W_KNIGHT][n & 0xFFF], 0);
}

TEST_F(Gain, SaturatesInsteadOfWrapping) {
  const Move m = make_move_code(D1, H5);
  EXPECT_EQ(record<WHITE>(m, W_QUEEN, -30000, 30000), INT16_MAX);
  max_gain[2][W_QUEEN][m & 0xFFF] = INT16_MIN;
  EXPECT_EQ(record<WHITE>(m, W_QUEEN, 30000, -30000), INT16_MIN);
}

TEST(NullMoveDepth, BothFormulas) {
  const struct { bool smooth; int depth, margin, expected; } cases[] = {
      // Fixed: 8 half plies plus one per 32 of margin, at most 11.
      {false, 20, 200, 9}, {false, 20, 0, 12}, {false, 20, 31, 12}, {false, 20, 32, 11},
      {false, 20, 95, 10}, {false, 20, 96, 9}, {false, 9, 10, 1},
      // Smooth: max(0.18 depth + 3.1, 8) + sqrt(margin clamped to 1..225) / 10, at most depth.
      {true, 20, 100, 11},  // 8 + 1.0
      {true, 20, 0, 12},    // margin 1: 8.1
      {true, 40, 225, 29},  // 10.3 + 1.5 = 11.8
      {true, 50, 900, 37},  // margin clamped to 225: 12.1 + 1.5 = 13.6
      {true, 8, 50, 0},     // the reduction never exceeds the depth
  };
  for (const auto& c : cases) {
    smooth_scaling = c.smooth;
    EXPECT_EQ(null_move_depth(c.depth, c.margin), c.expected)
        << (c.smooth ? "smooth" : "fixed") << " depth " << c.depth << " margin " << c.margin;
  }
  smooth_scaling = false;
}

}  // namespace
