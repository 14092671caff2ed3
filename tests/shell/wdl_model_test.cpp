// The win/draw/loss shares behind UCI_ShowWDL: per mille, summing to 1000, rising with the
// score, the same for either side, sure for mates, and drawn more often in an ending.
#include "shell/wdl_model.h"

#include <gtest/gtest.h>

#include "board/score_range.h"
#include "board_environment.h"
#include "shell/position_command.h"

namespace {

using shell::Wdl;
using shell::wdl_of;

TEST(WdlModel, SharesAddUpRiseWithTheScoreAndMirrorForTheOtherSide) {
  for (int material = 0; material <= 80; material += 4) {
    Wdl previous{-1, 0, 1001};
    for (int score = -1500; score <= 1500; score += 10) {
      const Wdl w = wdl_of(score, material);
      EXPECT_EQ(w.win + w.draw + w.loss, 1000) << score << " " << material;
      EXPECT_GE(w.draw, 0) << score << " " << material;
      EXPECT_GE(w.win, previous.win) << score << " " << material;
      EXPECT_LE(w.loss, previous.loss) << score << " " << material;
      const Wdl other = wdl_of(-score, material);
      EXPECT_EQ(w.win, other.loss) << score << " " << material;
      previous = w;
    }
  }
}

TEST(WdlModel, MatesAreSureAndEqualScoresDrawMoreOftenInEndings) {
  EXPECT_EQ(wdl_of(board::mate_in(1), 78).win, 1000);
  EXPECT_EQ(wdl_of(-(board::MATE - 2), 40).loss, 1000);  // mated in one move
  EXPECT_GT(wdl_of(0, 14).draw, wdl_of(0, 78).draw + 200);
  // The same pawn up wins less often with rooks and pawns left than with all the pieces.
  EXPECT_GT(wdl_of(100, 78).win, wdl_of(100, 30).win);
}

TEST(WdlModel, MaterialCountsBothSidesPiecesButNotTheKings) {
  board::Position& p = test::scratch_position();
  shell::position_command(p, "startpos");
  EXPECT_EQ(shell::wdl_material(p), 78);
  shell::position_command(p, "fen 4k3/pp6/8/8/8/8/5PPP/2R1KB2 w - - 0 1");
  EXPECT_EQ(shell::wdl_material(p), 2 + 3 + 5 + 3);
}

}  // namespace
