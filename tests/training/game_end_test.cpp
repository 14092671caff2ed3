// How the generator's games end: the rules on hand-made positions and move lists, and the
// adjudication on sequences of scores.
#include <gtest/gtest.h>

#include <vector>

#include "../board/test_fen.h"
#include "../support/game_position.h"
#include "nnue/training/game_end.h"

using training::Ending;
using training::GameResult;

namespace {

// One row of the rules table: a position, with any moves that lead to it, and the ending expected
// there. Rows that expect NONE still carry DRAW as a result, but the test doesn't look at it.
struct RulesCase {
  const char* name;
  const char* game;  // FEN, optionally "moves ..."
  Ending ending;
  GameResult result;  // when the game has ended
};

// Several rows stand in pairs on either side of a limit: a half-move clock of 99 goes on where 100
// ends the game, and a second occurrence goes on where the third ends it. A new row is most useful
// with its near miss beside it.
const RulesCase RULES_CASES[] = {
    {"FoolsMate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", Ending::CHECKMATE,
     GameResult::BLACK_WINS},
    {"Stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", Ending::STALEMATE, GameResult::DRAW},
    {"FiftyMoves", "8/8/4k3/8/8/4K3/8/R7 w - - 100 80", Ending::FIFTY_MOVES, GameResult::DRAW},
    {"FiftyMovesNotYet", "8/8/4k3/8/8/4K3/8/R7 w - - 99 80", Ending::NONE, GameResult::DRAW},
    // A mate given with the hundredth half-move stands.
    {"MateBeforeFiftyMoves", "7k/6Q1/6K1/8/8/8/8/8 b - - 100 90", Ending::CHECKMATE, GameResult::WHITE_WINS},
    {"SecondOccurrence", "startpos moves g1f3 g8f6 f3g1 f6g8", Ending::NONE, GameResult::DRAW},
    {"ThirdOccurrence", "startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", Ending::REPETITION,
     GameResult::DRAW},
    // The kings come back, but the castling rights are gone: the first position is not met
    // again, the one without rights twice only, then a third time.
    {"RightsMakeAnotherPosition", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8",
     Ending::NONE, GameResult::DRAW},
    {"ThirdOccurrenceWithoutRights",
     "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8",
     Ending::REPETITION, GameResult::DRAW},
    {"LoneKings", "8/8/4k3/8/8/4K3/8/8 w - - 0 1", Ending::INSUFFICIENT_MATERIAL, GameResult::DRAW},
    {"LoneKnight", "8/8/4k3/8/8/4K3/8/6N1 b - - 0 1", Ending::INSUFFICIENT_MATERIAL, GameResult::DRAW},
    {"BishopsOnOneColour", "8/8/4k1b1/8/8/4K3/8/3B1B2 w - - 0 1", Ending::INSUFFICIENT_MATERIAL, GameResult::DRAW},
    {"BishopsOnBothColours", "8/8/4kb2/8/8/4K3/8/3B4 w - - 0 1", Ending::NONE, GameResult::DRAW},
    {"KnightAgainstBishop", "8/8/4kb2/8/8/4K3/8/6N1 w - - 0 1", Ending::NONE, GameResult::DRAW},
    {"APawnCanPromote", "8/8/4k3/8/8/4K3/7P/8 w - - 0 1", Ending::NONE, GameResult::DRAW},
};

class RulesEndings : public ::testing::TestWithParam<RulesCase> {};

// The ending is asked for once, after the whole move list has been played, so a row says nothing
// about the positions on the way.
TEST_P(RulesEndings, EndTheGameAsTheRulesSay) {
  const RulesCase& c = GetParam();
  test_fen::TestPosition p;
  std::string game = c.game;
  // "startpos" has eight letters, so substr(8) keeps " moves g1f3 ..." with its leading space,
  // which then separates the FEN from the moves.
  if (game.rfind("startpos", 0) == 0) game = test_fen::START_FEN + game.substr(8);
  test_support::set_game(*p, game);
  const training::GameEnd end = training::rules_ending(*p);
  EXPECT_EQ(int(end.ending), int(c.ending)) << training::ending_name(end.ending);
  if (c.ending != Ending::NONE) {
    EXPECT_EQ(int(end.result), int(c.result));
  }
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(GameEnd, RulesEndings, ::testing::ValuesIn(RULES_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct AdjudicationCase {
  const char* name;
  // Must hold at least one score, since the test takes the last one apart from the others.
  std::vector<int> scores;  // White's view, one per searched position
  Ending ending;            // after the last score, and not before
  GameResult result;
};

// Puts the run after the scores in before, so nested calls read from the inside out: repeated(0,
// 11, repeated(6, 1, repeated(0, 40))) is forty 0s, one 6 and eleven 0s, 52 scores in all.
std::vector<int> repeated(int score, int times, std::vector<int> before = {}) {
  before.insert(before.end(), times, score);
  return before;
}

// The rows fix the thresholds: 2500 counts towards a win and 2499 breaks the run, 5 is still level
// and 6 is not. Forty-one scores of 5 end at the last one, so level plies up to ply 40 do build
// the run, but no draw is given before ply 41.
const AdjudicationCase ADJUDICATION_CASES[] = {
    {"WhiteWinsAfterFourPlies", {100, 2500, 3000, 29990, 2600}, Ending::ADJUDICATED_WIN, GameResult::WHITE_WINS},
    {"BlackWinsAfterFourPlies", repeated(-2500, 4), Ending::ADJUDICATED_WIN, GameResult::BLACK_WINS},
    {"ARunBrokenStartsAgain", {2500, 2500, 2500, 2499, 2500, 2500, 2500, 2500}, Ending::ADJUDICATED_WIN,
     GameResult::WHITE_WINS},
    {"BothSidesWinningIsNoRun", {3000, -3000, 3000, -3000, 3000, -3000, 3000, -3000}, Ending::NONE, GameResult::DRAW},
    {"DrawAfterTwelveLevelPlies", repeated(0, 12, repeated(100, 40)), Ending::ADJUDICATED_DRAW, GameResult::DRAW},
    {"LevelPliesCountOnlyAfterPly40", repeated(5, 41), Ending::ADJUDICATED_DRAW, GameResult::DRAW},
    {"NotAtPly40", repeated(-5, 40), Ending::NONE, GameResult::DRAW},
    {"ABreakInTheRun", repeated(0, 11, repeated(6, 1, repeated(0, 40))), Ending::NONE, GameResult::DRAW},
};

class Adjudication : public ::testing::TestWithParam<AdjudicationCase> {};

// One adjudicator takes the scores in order, because its answer depends on the runs before. Every
// score but the last must give NONE, so a decision that comes a ply early fails just as a late one
// does.
TEST_P(Adjudication, DecidesAtTheLastScoreOnly) {
  const AdjudicationCase& c = GetParam();
  training::Adjudicator adjudicator;
  for (size_t i = 0; i + 1 < c.scores.size(); ++i)
    ASSERT_EQ(int(adjudicator.add(c.scores[i]).ending), int(Ending::NONE)) << "at score " << i + 1;
  const training::GameEnd end = adjudicator.add(c.scores.back());
  EXPECT_EQ(int(end.ending), int(c.ending)) << training::ending_name(end.ending);
  if (c.ending != Ending::NONE) {
    EXPECT_EQ(int(end.result), int(c.result));
  }
}

INSTANTIATE_TEST_SUITE_P(GameEnd, Adjudication, ::testing::ValuesIn(ADJUDICATION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
