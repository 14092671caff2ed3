// A reduced playing level inside the search: its noise is bounded and fixed by the seed, a
// level's search is the same every time and on any number of threads, the noise stays out
// where full strength must decide, and the root choice never goes further below the best
// line than its margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "search/driver_state.h"
#include "search/fixed_depth.h"
#include "search/search_control.h"
#include "search/strength.h"
#include "search_fixture.h"

namespace search_test {
namespace {

constexpr const char* MIDDLEGAME = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

search::SearchLimits level_limits(uint64_t nodes, int noise, int lines, int margin, uint64_t seed) {
  search::SearchLimits limits;
  limits.analysis = false;
  limits.nodes = nodes;
  limits.level.limited = true;
  limits.level.seed = seed;
  limits.level.noise_cp = noise;
  limits.level.lines = lines;
  limits.level.choice_margin_cp = margin;
  return limits;
}

search::SearchResult search_fresh(const char* fen, const search::SearchLimits& limits) {
  fresh_tables();
  return search::run_search(position_from(fen), limits);
}

TEST(EvaluationNoise, BoundedByItsAmplitudeAndFixedBySeedAndKey) {
  for (const int amplitude : {0, 1, 35, 180}) {
    int widest = 0;
    for (uint64_t key = 1; key < 20000; key += 7) {
      const int n = search::evaluation_noise(42, key * 0x9E3779B97F4A7C15ull, amplitude);
      ASSERT_LE(std::abs(n), amplitude) << amplitude;
      ASSERT_EQ(n, search::evaluation_noise(42, key * 0x9E3779B97F4A7C15ull, amplitude));
      widest = std::max(widest, std::abs(n));
    }
    // The whole range is used, not a sliver of it.
    EXPECT_GE(widest, amplitude * 9 / 10) << amplitude;
  }
  int differ = 0;
  for (uint64_t key = 1; key < 100; ++key)
    differ += search::evaluation_noise(1, key, 100) != search::evaluation_noise(2, key, 100);
  EXPECT_GT(differ, 90) << "another game's seed gives other noise";
}

TEST_F(SearchTest, LevelSearchIsTheSameEveryTimeAndOnAnyThreadCount) {
  const search::SearchLimits limits = level_limits(3000, 80, 2, 50, 7);
  const search::SearchResult first = search_fresh(MIDDLEGAME, limits);
  const search::SearchResult again = search_fresh(MIDDLEGAME, limits);
  search::SearchLimits four = limits;
  four.threads = 4;
  const search::SearchResult threaded = search_fresh(MIDDLEGAME, four);
  EXPECT_EQ(first.best_move, again.best_move);
  EXPECT_EQ(first.nodes, again.nodes);
  EXPECT_EQ(first.best_move, threaded.best_move);
  EXPECT_EQ(first.nodes, threaded.nodes);
  // The seed is what the noise follows.
  const search::SearchResult other_seed = search_fresh(MIDDLEGAME, level_limits(3000, 80, 2, 50, 8));
  EXPECT_NE(first.nodes, other_seed.nodes);
}

// Where the weakening must stay out, a level with noise searches exactly what the same level
// without noise searches; in an ordinary position the noise changes the search.
struct NoiseCase {
  const char* name;
  const char* fen;
  bool noise_applies;
};
void PrintTo(const NoiseCase& c, std::ostream* out) { *out << c.name; }

const NoiseCase noise_cases[] = {
    {"Middlegame", MIDDLEGAME, true},
    {"KingAndRookAgainstKing", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", false},
    {"KingAndQueenAgainstKing", "8/8/3k4/8/8/8/8/2Q1K3 w - - 0 1", false},
    {"LoneKingToMove", "8/8/3k4/8/8/8/8/2Q1K3 b - - 0 1", false},
    {"Recapture", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 d7d5 e4d5", false},
    {"OnlyLegalMove", "k7/8/8/8/8/8/1q6/K7 w - - 0 1", false},
};

class LevelNoise : public SearchTest, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(LevelNoise, StaysOutWhereFullStrengthDecides) {
  const NoiseCase& c = GetParam();
  const search::SearchResult noisy = search_fresh(c.fen, level_limits(4000, 150, 3, 100, 11));
  const search::SearchResult clean = search_fresh(c.fen, level_limits(4000, 0, 1, 0, 11));
  if (c.noise_applies) {
    EXPECT_NE(noisy.nodes, clean.nodes);
  } else {
    EXPECT_EQ(noisy.nodes, clean.nodes);
    EXPECT_EQ(noisy.best_move, clean.best_move);
  }
}

INSTANTIATE_TEST_SUITE_P(Search, LevelNoise, ::testing::ValuesIn(noise_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A level with all the noise and choice it can have still plays a mate it sees.
TEST_F(SearchTest, LevelPlaysTheMateItSees) {
  for (const uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    const search::SearchResult r =
        search_fresh("2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
                     level_limits(20000, 180, 4, 120, seed));
    EXPECT_EQ(move_text(r.best_move), "g3g6") << seed;
    EXPECT_EQ(r.score, mate_in(2)) << seed;
  }
}

TEST_F(SearchTest, RootChoiceStaysWithinItsMargin) {
  constexpr int MARGIN = 120;
  std::set<board::Move> chosen;
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const search::SearchResult r = search_fresh(MIDDLEGAME, level_limits(6000, 0, 4, MARGIN, seed));
    int best = -board::MATE;
    const search::PvLine* played = nullptr;
    for (int i = 0; i < search::multipv_lines; ++i) {
      best = std::max(best, search::finished_lines[i].score);
      if (search::finished_lines[i].move == r.best_move) played = &search::finished_lines[i];
    }
    ASSERT_NE(played, nullptr) << "seed " << seed << ": the move played is none of the lines";
    EXPECT_GE(played->score, best - MARGIN) << seed;
    EXPECT_EQ(r.score, played->score) << seed;
    chosen.insert(r.best_move);
  }
  EXPECT_GT(chosen.size(), 1u) << "the choice never left the best line";
  // Without a margin the best line is always played.
  const search::SearchResult strict = search_fresh(MIDDLEGAME, level_limits(6000, 0, 4, 0, 3));
  EXPECT_EQ(strict.best_move, search::finished_lines[0].move);
}

}  // namespace
}  // namespace search_test
