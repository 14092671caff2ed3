// In-process tests of adjustable strength in the shell: the levels rise with the rating,
// the options pick the rating, and a go line's limits take the level's part.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "board_environment.h"
#include "shell/clock_delay.h"
#include "shell/go_command.h"
#include "shell/options.h"
#include "shell/strength_level.h"

namespace {

// Walks the ratings in tens and compares each level with the one before it. The node budget must
// grow strictly, while noise, line count and margin may stay level between neighbours but never go
// back up.
TEST(LevelTable, EveryStepUpSearchesMoreAndErrsLess) {
  shell::LevelParameters last = shell::level_parameters(shell::MIN_ELO);
  for (int elo = shell::MIN_ELO + 10; elo <= shell::MAX_ELO; elo += 10) {
    const shell::LevelParameters level = shell::level_parameters(elo);
    EXPECT_GT(level.nodes, last.nodes) << elo;
    EXPECT_LE(level.noise_cp, last.noise_cp) << elo;
    EXPECT_LE(level.lines, last.lines) << elo;
    EXPECT_LE(level.margin_cp, last.margin_cp) << elo;
    EXPECT_GE(level.lines, 1) << elo;
    last = level;
  }
  // Ratings outside the range are its ends.
  EXPECT_EQ(shell::level_parameters(100).nodes, shell::level_parameters(shell::MIN_ELO).nodes);
  // 100 and 5000 must give the budgets of the two end ratings, so a caller need not clamp first.
  EXPECT_EQ(shell::level_parameters(5000).nodes, shell::level_parameters(shell::MAX_ELO).nodes);
}

TEST(LevelTable, SkillLevelsSpanTheRatingsInEqualSteps) {
  EXPECT_EQ(shell::skill_elo(0), shell::MIN_ELO);
  // The strongest limited level is MAX_SKILL - 1, because MAX_SKILL itself means no limit, as the
  // first request case shows.
  EXPECT_EQ(shell::skill_elo(shell::MAX_SKILL - 1), shell::MAX_ELO);
  for (int s = 1; s < shell::MAX_SKILL; ++s) {
    const int step = shell::skill_elo(s) - shell::skill_elo(s - 1);
    // Ratings are whole numbers, so equal steps can only be equal to within 1. From 1320 to 2700
    // over 19 steps the exact step is 72.6, and the real ones come out as 72 or 73.
    EXPECT_NEAR(step, double(shell::MAX_ELO - shell::MIN_ELO) / (shell::MAX_SKILL - 1), 1) << s;
  }
}

// The rating the options ask for (0: full strength).
struct RequestCase {
  const char* name;
  bool limit_strength;
  int elo, skill;
  int expected;
};
void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

// The rows fix the precedence: with limit_strength on, the Elo decides and the skill is ignored.
// With it off, a skill below MAX_SKILL decides and the Elo is ignored. Otherwise the result is 0.
const RequestCase request_cases[] = {
    {"DefaultsAreFullStrength", false, shell::DEFAULT_ELO, shell::MAX_SKILL, 0},
    {"EloAloneDoesNothing", false, 1800, shell::MAX_SKILL, 0},
    {"LimitStrengthTakesTheElo", true, 1800, shell::MAX_SKILL, 1800},
    {"LimitStrengthIgnoresTheSkillLevel", true, 1800, 0, 1800},
    {"SkillZeroIsTheWeakest", false, 2500, 0, shell::MIN_ELO},
    {"SkillNineteenIsTheStrongestLevel", false, 1500, 19, shell::MAX_ELO},
};

class RequestedLevel : public ::testing::TestWithParam<RequestCase> {
  // The options are globals shared by every test in the process, so they are reset after each
  // case, even a failed one.
  void TearDown() override { shell::set_option_defaults(1); }
};

TEST_P(RequestedLevel, FollowsTheOptions) {
  const RequestCase& c = GetParam();
  shell::limit_strength_option = c.limit_strength;
  shell::elo_option = c.elo;
  shell::skill_option = c.skill;
  EXPECT_EQ(shell::requested_elo(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Shell, RequestedLevel, ::testing::ValuesIn(request_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits a go line gives at a level of 2000, or at full strength for analysis.
struct LevelLimitsCase {
  const char* name;
  const char* line;
  bool analyse_mode;
  bool limited;
  // Read only when limited is true; a full-strength row must come out with no node limit at all.
  uint64_t nodes;  // 0: the level's budget
  int64_t answer_floor_us;
};
void PrintTo(const LevelLimitsCase& c, std::ostream* out) { *out << c.name; }

constexpr int64_t PACE_US = 300000;

// A floor needs more than 60000 ms on the mover's own clock: 60000 gives none, 60001 gives
// PACE_US. An explicit node limit or pondering drops it even at 600000. The smaller node limit
// wins, so 50 replaces the budget and 900000000 does not.
const LevelLimitsCase level_limits_cases[] = {
    {"ShortClockAnswersAtOnce", "go wtime 60000 btime 60000", false, true, 0, 0},
    {"LongClockKeepsThePace", "go wtime 60001 btime 60001", false, true, 0, PACE_US},
    {"OpponentsLongClockDoesNotCount", "go wtime 30000 btime 600000", false, true, 0, 0},
    {"SmallerNodeLimitOfTheGoLine", "go wtime 600000 btime 600000 nodes 50", false, true, 50, 0},
    {"LargerNodeLimitOfTheGoLine", "go wtime 600000 btime 600000 nodes 900000000", false, true, 0, 0},
    {"DepthKeepsTheLevel", "go depth 3", false, true, 0, 0},
    {"MovetimeKeepsTheLevel", "go movetime 5000", false, true, 0, 0},
    {"PonderAnswersAtPonderhit", "go ponder wtime 600000 btime 600000", false, true, 0, 0},
    {"InfiniteIsFullStrength", "go infinite", false, false, 0, 0},
    {"AnalyseModeIsFullStrength", "go wtime 600000 btime 600000", true, false, 0, 0},
};

class LevelLimits : public ::testing::TestWithParam<LevelLimitsCase> {
  void TearDown() override { shell::set_option_defaults(1); }
};

TEST_P(LevelLimits, TakeTheLevelsPart) {
  const LevelLimitsCase& c = GetParam();
  // Four threads make the level's cut to one visible; with a default of 1 both branches below
  // would see the same count.
  shell::set_option_defaults(4);
  shell::limit_strength_option = true;
  shell::elo_option = 2000;
  shell::analyse_mode_option = c.analyse_mode;
  board::Position& p = test::scratch_position();
  std::string line = c.line;
  shell::ClockDelays delays;
  const search::SearchLimits limits = shell::go_limits(p, shell::parse_go(p, line.data()), delays);
  EXPECT_EQ(limits.level.limited, c.limited);
  if (c.limited) {
    EXPECT_EQ(limits.nodes, c.nodes ? c.nodes : shell::level_parameters(2000).nodes);
    EXPECT_EQ(limits.threads, 1);
    EXPECT_EQ(limits.level.seed, shell::game_seed());
    EXPECT_EQ(limits.level.noise_cp, shell::level_parameters(2000).noise_cp);
  } else {
    EXPECT_EQ(limits.nodes, 0u);
    EXPECT_EQ(limits.threads, 4);
  }
  // Checked for both branches, so full strength must carry no floor either.
  EXPECT_EQ(limits.level.answer_floor_us, c.answer_floor_us);
  if (c.answer_floor_us) {
    // A floor above the soft limit would hold the answer back longer than the clock plan allows.
    EXPECT_LE(c.answer_floor_us, limits.time.soft_us) << "beyond the time plan";
  }
}

INSTANTIATE_TEST_SUITE_P(Shell, LevelLimits, ::testing::ValuesIn(level_limits_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
