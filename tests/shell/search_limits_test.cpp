// In-process tests of the search limits: the time allocation, the go parser and the rules
// of the search poll, which decide when a search stops.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "board/move_text.h"
#include "board/types.h"
#include "board_environment.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/stop.h"
#include "shell/clock_delay.h"
#include "shell/command_loop.h"
#include "shell/commands.h"
#include "shell/control_flags.h"
#include "shell/go_command.h"
#include "shell/options.h"
#include "shell/position_command.h"
#include "shell/search_poll.h"
#include "shell/time_control.h"

namespace {

using shell::UNLIMITED_US;

struct BudgetCase {
  const char* name;
  int64_t clock_us;
  int moves_to_go;
  int64_t increment_us;
  bool ponder;
  shell::TimeBudget expected;
  int64_t overhead_us = 0;
};
void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

const BudgetCase budget_cases[] = {
    // 60 s left, no moves to go: a quarter of the clock less 10 ms is the hard limit, an
    // eleventh of that the target.
    {"SixtySeconds", 60000000, 0, 0, false, {14990000, 1362727, 1022045, 340681}},
    {"SixtySecondsPonderingGetsAThirdForTheEasyMove",
     60000000,
     0,
     0,
     true,
     {14990000, 1362727, 1022045, 454242}},
    {"IncrementAddsToTheTarget", 10000000, 0, 500000, false, {2490000, 726363, 544772, 181590}},
    // One move to the time control: the reserve is taken twice.
    {"OneMoveToGo", 10000000, 1, 0, false, {8100000, 8100000, 6075000, 2025000}},
    // Forty moves to go are planned as twenty-five.
    {"FortyMovesToGo", 100000000, 40, 0, false, {24773195, 4000000, 3000000, 1000000}},
    {"NegativeMovesToGoCountAsNone", 100000000, -3, 0, false, {24990000, 2271818, 1703863, 567954}},
    // Nothing left: every limit at its floor of a millisecond.
    {"EmptyClock", 0, 0, 0, false, {1000, 1000, 750, 250}},
    {"NegativeClock", -5000, 5, 0, false, {1000, 1000, 750, 250}},
    // The target never exceeds the hard limit, however large the increment.
    {"IncrementCappedByHardLimit", 100000, 0, 5000000, false, {15000, 15000, 11250, 3750}},
    // The last move before the control with 60 ms left: 25 ms stay for everything around
    // the search, where the formula alone would plan 48.6 ms.
    {"ShortClockKeepsAReserve", 60000, 1, 0, false, {35000, 35000, 26250, 8750}},
    // The overhead comes off the clock before anything is planned.
    {"OverheadComesOffTheClock",
     60000000,
     0,
     0,
     false,
     {14977500, 1361590, 1021192, 340397},
     50000},
    {"OverheadOnTheLastMoveBeforeTheControl",
     10000000,
     1,
     0,
     false,
     {8091900, 8091900, 6068925, 2022975},
     10000},
    {"OverheadAndReserveOnAShortClock", 60000, 1, 0, false, {25000, 25000, 18750, 6250}, 10000},
    // An overhead larger than the clock leaves the floor.
    {"OverheadBeyondTheClock", 30000, 1, 0, false, {1000, 1000, 750, 250}, 50000},
};

class TimeBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(TimeBudget, MatchesWorkedValues) {
  const BudgetCase& c = GetParam();
  const shell::TimeBudget b = shell::compute_time_budget(c.clock_us, c.moves_to_go, c.increment_us,
                                                         c.ponder, c.overhead_us);
  EXPECT_EQ(b.hard_us, c.expected.hard_us);
  EXPECT_EQ(b.soft_us, c.expected.soft_us);
  EXPECT_EQ(b.three_quarter_us, c.expected.three_quarter_us);
  EXPECT_EQ(b.easy_move_us, c.expected.easy_move_us);
}

INSTANTIATE_TEST_SUITE_P(Shell, TimeBudget, ::testing::ValuesIn(budget_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeBudget, HugeClockDoesNotOverflow) {
  const shell::TimeBudget b = shell::compute_time_budget(INT64_MAX / 2, 25, 0, false, 5000000);
  EXPECT_GT(b.hard_us, 0);
  EXPECT_GT(b.soft_us, 0);
  EXPECT_LE(b.soft_us, b.hard_us);
}

// Whatever the clock, the moves to go and the increment, no limit uses the overhead: at
// least that much is left on the clock when the move is sent (once the clock holds more than
// the overhead and the floor of a millisecond).
TEST(TimeBudget, NeverPlansIntoTheOverhead) {
  for (int64_t clock_ms : {2, 12, 30, 60, 100, 400, 1500, 10000, 60000, 3600000})
    for (int moves_to_go : {0, 1, 2, 3, 10, 40})
      for (int64_t increment_ms : {0, 50, 1000, 30000})
        for (int64_t overhead_ms : {0, 10, 50, 1000, 5000}) {
          const int64_t clock_us = clock_ms * 1000, overhead_us = overhead_ms * 1000;
          if (clock_us - overhead_us < 1000) continue;
          const shell::TimeBudget b = shell::compute_time_budget(
              clock_us, moves_to_go, increment_ms * 1000, false, overhead_us);
          EXPECT_LE(b.hard_us, clock_us - overhead_us)
              << clock_ms << " ms, movestogo " << moves_to_go << ", increment " << increment_ms
              << " ms, overhead " << overhead_ms << " ms";
          EXPECT_LE(b.soft_us, b.hard_us);
        }
}

// setoption name Move Overhead reaches the plan of the next go; out-of-range values are
// clamped to 0 and 5000 ms.
TEST(TimeBudget, MoveOverheadOptionReachesThePlan) {
  struct Case {
    const char* option;
    int64_t overhead_us;
  };
  for (const Case& c : {Case{"Move Overhead value 50", 50000}, Case{"move overhead value 0", 0},
                        Case{"Move Overhead value 99999", 5000000}}) {
    char text[64];
    std::strcpy(text, c.option);
    shell::set_option(text);
    char go[] = "go wtime 60000 btime 60000 movestogo 1";
    shell::parse_go(test::scratch_position(), go);
    EXPECT_EQ(shell::hard_limit_us,
              shell::compute_time_budget(60000000, 1, 0, false, c.overhead_us).hard_us)
        << c.option;
  }
  shell::move_overhead_ms = shell::DEFAULT_MOVE_OVERHEAD_MS;
}

// The limits a go line leaves behind.
struct GoCase {
  const char* name;
  const char* fen;  // nullptr: the start position
  const char* line;
  bool analysis;
  int depth;
  int64_t hard_us, soft_us;
  bool ponder = false, infinite = false;
  uint64_t nodes = 0;
  int mate = 0;
};
void PrintTo(const GoCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* BLACK_TO_MOVE = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

const GoCase go_cases[] = {
    {"DepthOnlyIsAnalysis", nullptr, "go depth 5", true, 5, UNLIMITED_US, UNLIMITED_US},
    {"DepthBelowOneIsOne", nullptr, "go depth 0", true, 1, UNLIMITED_US, UNLIMITED_US},
    {"MovetimeIsTheHardLimit", nullptr, "go movetime 1000", true, 255, 1000000, UNLIMITED_US},
    {"MovetimeZeroIsOneMillisecond", nullptr, "go movetime 0", true, 255, 1000, UNLIMITED_US},
    {"WhiteClock", nullptr, "go wtime 60000 btime 60000", false, 255, 14990000, 1362727},
    {"BlackUsesItsOwnClockAndIncrement", BLACK_TO_MOVE,
     "go wtime 1000 btime 60000 winc 9000 binc 100", false, 255, 14990000, 1462727},
    {"OnlyTheOpponentsClockIsAnalysis", nullptr, "go btime 60000", true, 255, UNLIMITED_US,
     UNLIMITED_US},
    {"ClockReplacesMovetime", nullptr, "go wtime 1000 movetime 5000", false, 255, 240000, 21818},
    {"NegativeClockCountsAsZero", nullptr, "go wtime -5 btime 1", false, 255, 1000, 1000},
    {"MovesToGo", nullptr, "go wtime 100000 movestogo 40", false, 255, 24773195, 4000000},
    {"ValueMissingAtTheEnd", nullptr, "go depth", true, 255, UNLIMITED_US, UNLIMITED_US},
    {"FirstWordIsSkippedWhole", nullptr, "gofast depth 3", true, 3, UNLIMITED_US, UNLIMITED_US},
    {"ExtraBlanks", nullptr, "go   depth   7  ", true, 7, UNLIMITED_US, UNLIMITED_US},
    {"PonderWithClock", nullptr, "go ponder wtime 60000 btime 60000", false, 255, 14990000, 1362727,
     true},
    {"InfiniteAndUnknownWords", nullptr, "go infinite frobnicate 12", true, 255, UNLIMITED_US,
     UNLIMITED_US, false, true},
    {"NodesAndMate", nullptr, "go nodes 5000 mate 3", true, 255, UNLIMITED_US, UNLIMITED_US, false,
     false, 5000, 3},
};

// The worked values are those of the plan without overhead; the overhead has tests of its own.
class GoParser : public ::testing::TestWithParam<GoCase> {
  void SetUp() override { shell::move_overhead_ms = 0; }
  void TearDown() override { shell::move_overhead_ms = shell::DEFAULT_MOVE_OVERHEAD_MS; }
};

TEST_P(GoParser, SetsTheLimits) {
  const GoCase& c = GetParam();
  board::Position& p = test::scratch_position();
  if (c.fen) shell::read_fen(p, c.fen);
  // Leftovers of an earlier search that every go must clear.
  shell::stop_requested = true;
  shell::recheck_time = true;
  shell::last_info_us = 12345;
  char line[256];
  std::strcpy(line, c.line);
  shell::parse_go(p, line);
  EXPECT_EQ(search::analysis_mode, c.analysis);
  EXPECT_EQ(shell::depth_limit, c.depth);
  EXPECT_EQ(shell::hard_limit_us, c.hard_us);
  EXPECT_EQ(shell::soft_limit_us, c.soft_us);
  EXPECT_EQ(shell::pondering, c.ponder);
  EXPECT_EQ(shell::infinite_search, c.infinite);
  EXPECT_EQ(shell::node_limit, c.nodes);
  EXPECT_EQ(shell::mate_limit, c.mate);
  EXPECT_FALSE(shell::stop_requested);
  EXPECT_FALSE(shell::recheck_time);
  EXPECT_EQ(shell::last_info_us, 0);
  EXPECT_FALSE(search::searchmoves_given);
}

INSTANTIATE_TEST_SUITE_P(Shell, GoParser, ::testing::ValuesIn(go_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GoParser, SearchmovesListTheMovesAndKeepOtherWords) {
  board::Position& p = test::scratch_position();
  char line[] = "go searchmoves e2e4 g1f3 depth 3 e1g1";
  shell::parse_go(p, line);
  ASSERT_TRUE(search::searchmoves_given);
  EXPECT_EQ(shell::depth_limit, 3);
  EXPECT_EQ(search::searchmoves_list[0], board::make_move_code(board::sq::E2, board::sq::E4));
  EXPECT_EQ(search::searchmoves_list[1], board::make_move_code(board::sq::G1, board::sq::F3));
  // Converted like any move text: the king's two-square move is castling.
  EXPECT_EQ(search::searchmoves_list[2], board::move_from_text(p, "e1g1"));
  EXPECT_EQ(search::searchmoves_list[3], 0u);
}

TEST(GoParser, MoreSearchmovesThanTheListHoldsAreDropped) {
  board::Position& p = test::scratch_position();
  std::string text = "go searchmoves";
  for (int i = 0; i < 300; ++i) text += " a2a3";
  std::string line = text;
  shell::parse_go(p, line.data());
  EXPECT_EQ(search::searchmoves_list[search::MAX_SEARCHMOVES - 2],
            board::make_move_code(board::sq::A2, board::sq::A3));
  EXPECT_EQ(search::searchmoves_list[search::MAX_SEARCHMOVES - 1], 0u);
}

// One call of the poll with the search's flags and the time elapsed: does it stop?
struct PollCase {
  const char* name;
  int plies;  // 0: the node poll
  int64_t elapsed_ms;
  bool stops;
  bool pondering = false, infinite = false, recheck = false;
  bool score_dropped = false, easy_move = false, best_move_changing = false;
  int depth_limit = shell::NO_DEPTH_LIMIT;
  int mate_limit = 0;
  int root_score = 0;
};
void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

// Limits: hard 10 s, target 1 s, three quarters 0.75 s, easy move 0.25 s.
const PollCase poll_cases[] = {
    {"NodePollBeforeTheHardLimit", 0, 5000, false},
    {"NodePollPastTheHardLimit", 0, 10500, true},
    {"NodePollAfterPonderhitPastTheTarget", 0, 1500, true, false, false, true},
    {"NodePollAfterPonderhitWithDroppedScore", 0, 1500, false, false, false, true, true, false,
     true},
    {"ShortIterationIgnoresTheClock", 7, 10500, false},
    {"IterationEndPastTheTarget", 8, 1500, true},
    {"DroppedScoreGetsMoreTime", 8, 1500, false, false, false, false, true},
    {"ThreeQuartersWithoutChallenger", 8, 800, true},
    {"ThreeQuartersWithChallenger", 8, 800, false, false, false, false, false, false, true},
    {"EasyMoveStopsEarly", 8, 300, true, false, false, false, false, true, true},
    {"EasyMoveNotYet", 8, 200, false, false, false, false, false, true, true},
    {"PonderingIgnoresTheClock", 0, 10500, false, true},
    {"InfiniteIgnoresTheClock", 9, 10500, false, false, true},
    {"DepthLimitReached", 5, 0, true, false, false, false, false, false, false, 5},
    {"DepthLimitAlsoWhileInfinite", 5, 0, true, false, true, false, false, false, false, 5},
    {"DepthLimitAlsoWhilePondering", 5, 0, true, true, false, false, false, false, false, 5},
    {"DepthLimitNotYet", 4, 0, false, false, false, false, false, false, false, 5},
    {"MateWithinTheLimit", 3, 0, true, false, true, false, false, false, false, 255, 2, 29997},
    {"MateBeyondTheLimit", 3, 0, false, false, true, false, false, false, false, 255, 1, 29997},
};

class PollRules : public ::testing::TestWithParam<PollCase> {
 protected:
  void SetUp() override { shell::batch_mode = true; }  // the test's standard input is no controller
  void TearDown() override {
    shell::search_running = false;
    shell::input_suspended = false;
    shell::batch_mode = false;
    shell::depth_limit = shell::NO_DEPTH_LIMIT;
    shell::mate_limit = 0;
  }
};

TEST_P(PollRules, StopsExactlyWhenTheRulesSay) {
  const PollCase& c = GetParam();
  shell::hard_limit_us = 10000000;
  shell::soft_limit_us = 1000000;
  shell::three_quarter_limit_us = 750000;
  shell::easy_move_limit_us = 250000;
  shell::depth_limit = c.depth_limit;
  shell::mate_limit = c.mate_limit;
  shell::node_limit = 0;
  search::root_score = c.root_score;
  shell::pondering = c.pondering;
  shell::infinite_search = c.infinite;
  shell::recheck_time = c.recheck;
  search::score_dropped = c.score_dropped;
  search::easy_move = c.easy_move;
  search::best_move_changing = c.best_move_changing;
  shell::stop_requested = false;
  shell::input_suspended = false;
  shell::search_running = true;
  shell::search_start_us = io::now_us() - c.elapsed_ms * 1000;
  shell::last_info_us = c.elapsed_ms * 1000;  // no info time line

  bool stopped = false;
  try {
    shell::poll_during_search(test::scratch_position(), c.plies);
  } catch (const search::SearchStopped&) {
    stopped = true;
  }
  EXPECT_EQ(stopped, c.stops);
  if (stopped) {
    // A limit reached in an infinite or ponder search ends the search proper, but the go
    // still waits for stop (or ponderhit) before it answers.
    const bool waits = c.pondering || c.infinite;
    EXPECT_EQ(bool(shell::stop_requested), !waits);
    EXPECT_EQ(bool(shell::pondering), c.pondering);
    EXPECT_EQ(bool(shell::infinite_search), c.infinite);
    EXPECT_TRUE(shell::input_suspended);  // nothing is read while the search unwinds
  } else {
    EXPECT_FALSE(shell::stop_requested);
  }
  if (c.plies == 0 && c.recheck && !c.pondering) {
    EXPECT_FALSE(shell::recheck_time);
  }
}

INSTANTIATE_TEST_SUITE_P(Shell, PollRules, ::testing::ValuesIn(poll_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollRules, DoesNothingWhileInputIsSuspended) {
  shell::hard_limit_us = 0;
  shell::search_start_us = io::now_us() - 1000000;
  shell::search_running = true;
  shell::input_suspended = true;
  EXPECT_NO_THROW(shell::poll_during_search(test::scratch_position(), 0));
}

}  // namespace

// What the clocks of the front end tell about the time a move cost beyond the engine's own
// measure: one move searched from a root with key 1 on a clock of 1000 ms, then the next go
// two plies on.
struct DelayCase {
  const char* name;
  int moves_to_go;
  int64_t increment_ms, elapsed_ms, hard_limit_ms;  // of the engine's move
  uint64_t key_two_plies_back;                      // 1: the game goes on
  int64_t next_clock_ms;
  int64_t expected_ms;
};
void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }

const DelayCase delay_cases[] = {
    {"TimeBeyondTheSearch", 0, 0, 100, 150, 1, 850, 50},
    {"LatenessPastTheHardLimitToo", 0, 0, 180, 150, 1, 780, 70},
    {"IncrementCounted", 10, 100, 100, 150, 1, 990, 10},
    {"AnotherGameTeachesNothing", 0, 0, 100, 150, 7, 850, 0},
    {"TopUpAtTheControlTeachesNothing", 1, 0, 100, 150, 1, 1850, 0},
    {"CheaperThanMeasuredIsNoDelay", 0, 0, 100, 150, 1, 905, 0},
    {"PausedClockIsNotBelieved", 0, 0, 100, 150, 1, -1000, 0},
};

class ClockDelay : public ::testing::TestWithParam<DelayCase> {
  void SetUp() override { shell::reset_clock_delays(); }
  void TearDown() override { shell::reset_clock_delays(); }
};

TEST_P(ClockDelay, LearntFromTheNextClock) {
  const DelayCase& c = GetParam();
  shell::note_clock_search(1, 1000000, c.increment_ms * 1000, c.moves_to_go);
  shell::note_bestmove_written(c.elapsed_ms * 1000, c.hard_limit_ms * 1000);
  EXPECT_EQ(shell::unseen_delay_us(c.key_two_plies_back, c.next_clock_ms * 1000), c.expected_ms * 1000);
}

INSTANTIATE_TEST_SUITE_P(Shell, ClockDelay, ::testing::ValuesIn(delay_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest delay of the last eight moves is kept back, then forgotten; a search off the
// engine's clock (analysis, pondering) teaches nothing.
TEST(ClockDelay, TheLargestOfTheLastEightMovesCounts) {
  shell::reset_clock_delays();
  int64_t clock_us = 60000000;
  uint64_t key = 1;
  const auto move = [&](int64_t delay_us) {
    shell::note_clock_search(key, clock_us, 0, 0);
    shell::note_bestmove_written(100000, 200000);
    clock_us -= 100000 + delay_us;
    return shell::unseen_delay_us(key++, clock_us);
  };
  EXPECT_EQ(move(40000), 40000);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(move(2000), 40000) << i;
  EXPECT_EQ(move(2000), 2000);
  shell::note_clock_search(key, clock_us, 0, 0);
  shell::forget_clock_search();
  shell::note_bestmove_written(100000, 200000);
  EXPECT_EQ(shell::unseen_delay_us(key, clock_us - 500000), 2000);
  shell::reset_clock_delays();
}

// The go parser learns from the engine's previous move of the same game and keeps the delay
// off the clock when it exceeds Move Overhead.
TEST(ClockDelay, TheGoParserPlansWithoutIt) {
  shell::reset_clock_delays();
  board::Position& p = test::scratch_position();
  char start[] = "startpos";
  shell::position_command(p, start);
  char first[] = "go wtime 1000 btime 1000";
  shell::parse_go(p, first);
  shell::note_bestmove_written(100000, shell::hard_limit_us);
  char later[] = "startpos moves e2e4 e7e5";
  shell::position_command(p, later);
  char second[] = "go wtime 800 btime 1000";
  shell::parse_go(p, second);
  EXPECT_EQ(shell::hard_limit_us, shell::compute_time_budget(800000, 0, 0, false, 100000).hard_us);
  shell::reset_clock_delays();
}
