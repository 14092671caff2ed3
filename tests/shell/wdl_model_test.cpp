// The win/draw/loss shares behind UCI_ShowWDL: per mille, summing to 1000, rising with the
// score, the same for either side, sure for mates, drawn more often in an ending, and sure
// draws where the material cannot win.
#include "shell/wdl_model.h"

#include <gtest/gtest.h>

#include <string>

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

// Where neither side can win by the material, a score of the search is a sure draw; a mate
// there (a king walled in by its own knight) stays one.  Elsewhere the model's shares.
TEST(WdlModel, MaterialThatCannotWinIsASureDraw) {
  board::Position& p = test::scratch_position();
  constexpr Wdl SURE_DRAW{0, 1000, 0}, MODEL{-1, -1, -1};
  const struct {
    const char* fen;
    int score;
    Wdl wdl;
  } cases[] = {
      {"8/8/4k3/8/8/3BK3/8/8 w - - 0 1", 0, SURE_DRAW},
      {"8/8/4k3/8/8/3BK3/8/8 w - - 0 1", 120, SURE_DRAW},
      {"8/8/4k3/8/8/4K3/8/8 b - - 0 1", -5, SURE_DRAW},
      {"8/2n5/4k3/8/8/3BK3/8/8 w - - 0 1", 30, SURE_DRAW},
      {"kn6/8/1K6/8/8/8/8/6B1 w - - 0 1", board::mate_in(1), {1000, 0, 0}},
      {"8/8/4k3/8/8/3NKN2/8/8 w - - 0 1", 120, MODEL},
      {"8/8/4k3/8/8/3BK3/7P/8 w - - 0 1", 120, MODEL},
  };
  for (const auto& c : cases) {
    shell::position_command(p, (std::string("fen ") + c.fen).c_str());
    const Wdl got = shell::wdl_at(p, c.score);
    const Wdl want = c.wdl.win < 0 ? wdl_of(c.score, shell::wdl_material(p)) : c.wdl;
    EXPECT_EQ(got.win, want.win) << c.fen << " " << c.score;
    EXPECT_EQ(got.draw, want.draw) << c.fen << " " << c.score;
  }
  EXPECT_NE(shell::wdl_at(p, 120).draw, 1000);  // the model's shares are not a sure draw
}

TEST(WdlModel, MaterialCountsBothSidesPiecesButNotTheKings) {
  board::Position& p = test::scratch_position();
  shell::position_command(p, "startpos");
  EXPECT_EQ(shell::wdl_material(p), 78);
  shell::position_command(p, "fen 4k3/pp6/8/8/8/8/5PPP/2R1KB2 w - - 0 1");
  EXPECT_EQ(shell::wdl_material(p), 2 + 3 + 5 + 3);
}

}  // namespace
