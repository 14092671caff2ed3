// In-process tests of the search limits: the time allocation, the go parser, the rules by
// which a search applies its limits, and the front end's clock delays.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "board/move_text.h"
#include "board/types.h"
#include "board_environment.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/parallel.h"
#include "search/search_start.h"
#include "search/search_control.h"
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

// The limits a go line gives at p, with a tracker of clock delays that has learnt nothing.
search::SearchLimits limits_of(const board::Position& p, const char* text,
                               shell::ClockDelays* delays = nullptr) {
  shell::ClockDelays fresh;
  std::string line = text;
  return shell::go_limits(p, shell::parse_go(p, line.data()), delays ? *delays : fresh);
}

struct BudgetCase {
  const char* name;
  int64_t clock_us;
  int moves_to_go;
  int64_t increment_us;
  bool ponder;
  search::TimePlan expected;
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
  const search::TimePlan b = shell::compute_time_budget(c.clock_us, c.moves_to_go, c.increment_us,
                                                         c.ponder, c.overhead_us);
  EXPECT_EQ(b.hard_us, c.expected.hard_us);
  EXPECT_EQ(b.soft_us, c.expected.soft_us);
  EXPECT_EQ(b.three_quarter_us, c.expected.three_quarter_us);
  EXPECT_EQ(b.easy_move_us, c.expected.easy_move_us);
}

INSTANTIATE_TEST_SUITE_P(Shell, TimeBudget, ::testing::ValuesIn(budget_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeBudget, HugeClockDoesNotOverflow) {
  const search::TimePlan b = shell::compute_time_budget(INT64_MAX / 2, 25, 0, false, 5000000);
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
          const search::TimePlan b = shell::compute_time_budget(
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
    EXPECT_EQ(limits_of(test::scratch_position(), "go wtime 60000 btime 60000 movestogo 1").time.hard_us,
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
  const search::SearchLimits limits = limits_of(p, c.line);
  EXPECT_EQ(limits.analysis, c.analysis);
  EXPECT_EQ(limits.depth, c.depth);
  EXPECT_EQ(limits.time.hard_us, c.hard_us);
  EXPECT_EQ(limits.time.soft_us, c.soft_us);
  EXPECT_EQ(limits.ponder, c.ponder);
  EXPECT_EQ(limits.infinite, c.infinite);
  EXPECT_EQ(limits.nodes, c.nodes);
  EXPECT_EQ(limits.mate, c.mate);
  EXPECT_FALSE(limits.searchmoves_given);
}

INSTANTIATE_TEST_SUITE_P(Shell, GoParser, ::testing::ValuesIn(go_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GoParser, SearchmovesListTheMovesAndKeepOtherWords) {
  board::Position& p = test::scratch_position();
  char line[] = "go searchmoves e2e4 g1f3 depth 3 e1g1";
  const shell::GoWords w = shell::parse_go(p, line);
  ASSERT_TRUE(w.searchmoves_given);
  EXPECT_EQ(w.depth, 3);
  ASSERT_EQ(w.searchmoves.size(), 3u);
  EXPECT_EQ(w.searchmoves[0], board::make_move_code(board::sq::E2, board::sq::E4));
  EXPECT_EQ(w.searchmoves[1], board::make_move_code(board::sq::G1, board::sq::F3));
  // Converted like any move text: the king's two-square move is castling.
  EXPECT_EQ(w.searchmoves[2], board::move_from_text(p, "e1g1"));
}

// A word that names no move neither ends the list nor stands in it: a1a1 reads as the move
// code 0, which ended the list before, so that e2e4 was lost.
TEST(GoParser, SearchmovesSkipWordsThatNameNoMove) {
  board::Position& p = test::scratch_position();
  char line[] = "go searchmoves a1a1 e2e4 e2 g1f3";
  const shell::GoWords w = shell::parse_go(p, line);
  EXPECT_EQ(w.searchmoves, (std::vector<board::Move>{board::make_move_code(board::sq::E2, board::sq::E4),
                                                      board::make_move_code(board::sq::G1, board::sq::F3)}));
}

TEST(GoParser, MoreSearchmovesThanTheListHoldsAreDropped) {
  board::Position& p = test::scratch_position();
  std::string text = "go searchmoves";
  for (int i = 0; i < 300; ++i) text += " a2a3";
  const shell::GoWords w = shell::parse_go(p, text.data());
  EXPECT_EQ(w.searchmoves.size(), size_t(search::MAX_SEARCHMOVES - 1));
}

// The searchmoves of an analysis reach its limits.
TEST(GoParser, SearchmovesReachTheLimitsOfAnalysis) {
  board::Position& p = test::scratch_position();
  const search::SearchLimits limits = limits_of(p, "go depth 4 searchmoves e2e4");
  EXPECT_TRUE(limits.searchmoves_given);
  EXPECT_EQ(limits.searchmoves.size(), 1u);
}

// One look of the search at its limits with its flags and the time elapsed: does it end?
struct PollCase {
  const char* name;
  int plies;  // 0: thread 0's poll at a node entry; else the end of that iteration
  int64_t elapsed_ms;
  bool stops;
  bool pondering = false, infinite = false, ponderhit = false;
  bool score_dropped = false, easy_move = false, best_move_changing = false;
  int depth_limit = search::NO_DEPTH_LIMIT;
  int mate_limit = 0;
  int root_score = 0;
};
void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

// Limits: hard 10 s, target 1 s, three quarters 0.75 s, easy move 0.25 s.
const PollCase poll_cases[] = {
    {"NodePollBeforeTheHardLimit", 0, 5000, false},
    {"NodePollPastTheHardLimit", 0, 10500, true},
    {"NodePollAfterPonderhitPastTheTarget", 0, 1500, true, true, false, true},
    {"NodePollAfterPonderhitWithDroppedScore", 0, 1500, false, true, false, true, true},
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
  void SetUp() override {
    shell::batch_mode = true;  // the test's standard input is no controller
    search::init_parallel();
  }
  void TearDown() override {
    search::set_search_running(false);
    shell::batch_mode = false;
    search::begin_search_control(search::SearchLimits{}, io::now_us());
  }
};

TEST_P(PollRules, StopsExactlyWhenTheRulesSay) {
  const PollCase& c = GetParam();
  search::SearchLimits limits;
  limits.analysis = false;
  limits.time = {10000000, 1000000, 750000, 250000};
  limits.depth = c.depth_limit;
  limits.mate = c.mate_limit;
  limits.ponder = c.pondering;
  limits.infinite = c.infinite;
  search::begin_search_control(limits, io::now_us() - c.elapsed_ms * 1000);
  if (c.ponderhit) search::ponderhit();
  search::root_score = c.root_score;
  search::score_dropped = c.score_dropped;
  search::easy_move = c.easy_move;
  search::best_move_changing = c.best_move_changing;

  board::Position& record = search::root_record();
  record.stop = false;
  record.thread_index = 0;
  search::set_search_running(true);
  bool stopped;
  if (c.plies == 0) {
    search::poll_search(record);
    stopped = record.stop;
  } else {
    stopped = !search::continue_after_iteration(record, c.plies);
  }
  search::set_search_running(false);
  record.stop = false;
  EXPECT_EQ(stopped, c.stops);
  // A limit that ends the search proper is no stop: an infinite or ponder search still
  // waits for stop (or ponderhit) before it answers.
  EXPECT_FALSE(search::stop_requested());
  EXPECT_EQ(search::pondering(), c.pondering && !c.ponderhit);
  EXPECT_EQ(search::infinite_search(), c.infinite);
}

INSTANTIATE_TEST_SUITE_P(Shell, PollRules, ::testing::ValuesIn(poll_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop from the controller ends pondering and an infinite search at once, which lets a
// search that waits for its answer answer.
TEST_F(PollRules, StopEndsPonderingAndInfinite) {
  search::SearchLimits limits;
  limits.ponder = true;
  limits.infinite = true;
  search::begin_search_control(limits, io::now_us());
  search::request_stop();
  EXPECT_TRUE(search::stop_requested());
  EXPECT_FALSE(search::pondering());
  EXPECT_FALSE(search::infinite_search());
}

}  // namespace

// What the clocks of the front end tell about the time a move cost beyond the engine's own
// measure: two moves, each searched on a clock of 1000 ms and answered in the same way, then
// the next go two plies on.  A delay counts once it has been seen twice.
struct DelayCase {
  const char* name;
  int moves_to_go;
  int64_t increment_ms, elapsed_ms, hard_limit_ms;  // of the engine's moves
  bool same_game;                                   // the next root follows the move
  int64_t next_clock_ms;
  int64_t expected_ms;
  int64_t clock_ms = 1000;
};
void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }

const DelayCase delay_cases[] = {
    {"TimeBeyondTheSearch", 0, 0, 100, 150, true, 850, 50},
    {"LatenessPastTheHardLimitToo", 0, 0, 180, 150, true, 780, 70},
    {"IncrementCounted", 10, 100, 100, 150, true, 990, 10},
    {"AnotherGameTeachesNothing", 0, 0, 100, 150, false, 850, 0},
    {"TopUpAtTheControlTeachesNothing", 1, 0, 100, 150, true, 1850, 0},
    {"CheaperThanMeasuredIsNoDelay", 0, 0, 100, 150, true, 905, 0},
    {"PausedClockIsNotBelieved", 0, 0, 100, 150, true, -1000, 0},
    // The heaviest lag is believed as a second, not thrown away.
    {"HugeLagIsBelievedAsASecond", 0, 0, 100, 150, true, 1200, 1000, 3000},
};

class ClockDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(ClockDelay, LearntFromTheNextClock) {
  const DelayCase& c = GetParam();
  shell::ClockDelays delays;
  int64_t learnt = 0;
  for (uint64_t key = 1; key <= 2; ++key) {
    delays.note_clock_search(key, c.clock_ms * 1000, c.increment_ms * 1000, c.moves_to_go);
    delays.note_bestmove_written(c.elapsed_ms * 1000, c.hard_limit_ms * 1000);
    learnt = delays.learn(c.same_game ? key : 7, c.next_clock_ms * 1000);
  }
  EXPECT_EQ(learnt, c.expected_ms * 1000);
}

INSTANTIATE_TEST_SUITE_P(Shell, ClockDelay, ::testing::ValuesIn(delay_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// One move's spike reserves nothing; a second one within the last eight moves does, until
// they leave the window.  A search off the engine's clock (analysis, pondering) and the first
// move of a new game teach nothing.
TEST_F(ClockDelay, ASpikeCountsOnlyOnceSeenTwice) {
  shell::ClockDelays delays;
  int64_t clock_us = 60000000;
  uint64_t key = 1;
  const auto move = [&](int64_t delay_us) {
    delays.note_clock_search(key, clock_us, 0, 0);
    delays.note_bestmove_written(100000, 200000);
    clock_us -= 100000 + delay_us;
    return delays.learn(key++, clock_us);
  };
  EXPECT_EQ(move(40000), 0);
  EXPECT_EQ(move(2000), 2000);
  EXPECT_EQ(move(40000), 40000);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(move(2000), 40000) << i;
  EXPECT_EQ(move(2000), 2000);
  delays.note_clock_search(key, clock_us, 0, 0);
  delays.forget_clock_search();
  delays.note_bestmove_written(100000, 200000);
  EXPECT_EQ(delays.learn(key, clock_us - 500000), 2000);
  delays.note_clock_search(key, clock_us, 0, 0);
  delays.note_bestmove_written(100000, 200000);
  delays.new_game();
  EXPECT_EQ(delays.learn(key, clock_us - 500000), 2000);
}

// The reserve is the delay for every move of the plan's horizon, and at most an eighth of
// the clock.
TEST(ClockDelayReserve, ChargedPerMoveAndCappedByTheClock) {
  EXPECT_EQ(shell::delay_reserve_us(20000, 25, 60000000), 500000);
  EXPECT_EQ(shell::delay_reserve_us(20000, 3, 60000000), 60000);
  EXPECT_EQ(shell::delay_reserve_us(20000, 25, 1000000), 125000);
  EXPECT_EQ(shell::delay_reserve_us(0, 25, 1000000), 0);
}

// The go limits learn from the engine's previous moves of the same game and keep the
// reserve off the clock when it exceeds Move Overhead.
TEST_F(ClockDelay, TheGoLimitsPlanWithoutTheReserve) {
  shell::ClockDelays delays;
  board::Position& p = test::scratch_position();
  const char* games[] = {"startpos", "startpos moves e2e4 e7e5", "startpos moves e2e4 e7e5 g1f3 b8c6"};
  const char* gos[] = {"go wtime 1000 btime 1000", "go wtime 800 btime 1000", "go wtime 600 btime 1000"};
  search::SearchLimits limits;
  for (int i = 0; i < 3; ++i) {
    std::string game = games[i];
    shell::position_command(p, game.data());
    limits = limits_of(p, gos[i], &delays);
    delays.note_bestmove_written(100000, limits.time.hard_us);
  }
  // 100 ms beyond the search on each move, a 600 ms clock: 75 ms (an eighth) stay off it.
  EXPECT_EQ(limits.time.hard_us, shell::compute_time_budget(600000, 0, 0, false, 75000).hard_us);
}
