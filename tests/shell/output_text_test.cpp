// The score and bound texts of the info lines.
#include <gtest/gtest.h>

#include <string>

#include "shell/uci_output.h"

namespace {

TEST(ScoreText, CentipawnsAndMovesToMate) {
  // Above 28976 the distance to 30000 counts plies to mate, rounded up to moves: 29997 is three
  // plies away, so mate 2. Negative mate scores mirror this, down to mate 0 at -30000.
  const struct {
    int score;
    const char* text;
  } cases[] = {
      {0, "cp 0"},         {-35, "cp -35"},     {28976, "cp 28976"}, {-28976, "cp -28976"},
      {28977, "mate 512"}, {29999, "mate 1"},   {29997, "mate 2"},   {29998, "mate 1"},
      {-29998, "mate -1"}, {-29996, "mate -2"}, {-30000, "mate 0"},
  };
  for (const auto& c : cases) {
    char text[shell::SCORE_TEXT_SIZE];
    EXPECT_EQ(std::string(shell::score_text(c.score, text)), c.text) << c.score;
  }
}

// The middle argument is the score, the outer two its window; a score equal to either edge already
// counts as a bound.
TEST(BoundText, FailLowHighAndExact) {
  EXPECT_EQ(std::string(shell::bound_text(10, 10, 20)), " upperbound");
  EXPECT_EQ(std::string(shell::bound_text(10, 5, 20)), " upperbound");
  EXPECT_EQ(std::string(shell::bound_text(10, 20, 20)), " lowerbound");
  EXPECT_EQ(std::string(shell::bound_text(10, 15, 20)), "");
}

}  // namespace
