// Perft against the counts of the test data: every position of perft.epd, the held-out
// positions of perft_marcel.epd and the Chess960 positions of fischer.epd, up to the depths
// that stay quick.  QUARNEL_PERFT_FULL=1 runs every depth the files list (a few minutes; for
// benchmark runs).
#include "board/perft.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_fen.h"

using namespace board;

namespace {

bool full_run() {
  const char* full = std::getenv("QUARNEL_PERFT_FULL");
  return full && std::string(full) == "1";
}

// Sanitized and unoptimised builds run the same positions to smaller counts.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr uint64_t SLOW_BUILD_DIVISOR = 100;
#else
constexpr uint64_t SLOW_BUILD_DIVISOR = 1;
#endif

uint64_t node_limit(uint64_t release_limit, uint64_t full_limit = UINT64_MAX) {
  return full_run() ? full_limit : release_limit / SLOW_BUILD_DIVISOR;
}

// Runs every depth of the case whose count is within the limit; returns the depths run.
int check_case(const test_fen::PerftCase& c, uint64_t limit, PerftLeaves leaves) {
  test_fen::TestPosition pos;
  test_fen::set_fen(*pos, c.fen);
  int depths = 0;
  for (size_t d = 1; d <= c.counts.size(); ++d) {
    if (c.counts[d - 1] > limit) break;
    EXPECT_EQ(perft(*pos, int(d), leaves), c.counts[d - 1]) << c.fen << " depth " << d;
    ++depths;
  }
  return depths;
}

void check_file(const char* name, uint64_t limit, PerftLeaves leaves) {
  const auto cases = test_fen::read_perft_file(std::string(QUARNEL_DATA_DIR "/") + name);
  ASSERT_GT(cases.size(), 100u) << name;
  for (const auto& c : cases) EXPECT_GT(check_case(c, limit, leaves), 0) << c.fen;
}

TEST(Perft, PerftFile) { check_file("perft.epd", node_limit(10'000'000), PerftLeaves::Counted); }

TEST(Perft, HeldOutGamePositions) {
  check_file("perft_marcel.epd", node_limit(3'000'000), PerftLeaves::Counted);
}

// Chess960: the 120 start positions to depth 5 and 150 positions from random play with their
// castling rights (pieces between king and rook, a rook on the king's destination, attacked
// transit squares) to depth 4.
TEST(Perft, Chess960File) {
  check_file("fischer.epd", node_limit(2'000'000), PerftLeaves::Counted);
}

TEST(Perft, Chess960LastPlyMadeAgrees) {
  check_file("fischer.epd", node_limit(300'000, 30'000'000), PerftLeaves::Made);
}

// The start positions of the file are numbers 0, 8, 16, ... of the 960, in that order: the
// numbering the random-game test uses.
TEST(Perft, Chess960StartPositionNumbers) {
  const auto cases = test_fen::read_perft_file(QUARNEL_DATA_DIR "/fischer.epd");
  ASSERT_GE(cases.size(), 120u);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(test_fen::chess960_start_fen(8 * i), cases[i].fen) << i;
  EXPECT_EQ(test_fen::chess960_start_fen(518),
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
}

// The last ply made and tested like every other: checks the shortcut of counting the last
// ply from the attack information.  About ten times slower, so it stops earlier even in a
// full run.
TEST(Perft, LastPlyMadeAgrees) {
  check_file("perft.epd", node_limit(1'000'000, 30'000'000), PerftLeaves::Made);
}

TEST(Perft, DivideSumsToPerftAndRestoresThePosition) {
  test_fen::TestPosition pos;
  test_fen::set_fen(*pos, test_fen::KIWIPETE_FEN);
  const PositionState* state = pos->state;
  const uint64_t key = state->key;
  const auto divide = perft_divide(*pos, 3);
  EXPECT_EQ(divide.size(), 48u);
  uint64_t sum = 0;
  for (const auto& [move, count] : divide) sum += count;
  EXPECT_EQ(sum, 97862u);
  EXPECT_EQ(pos->state, state);
  EXPECT_EQ(pos->state->key, key);
  EXPECT_EQ(perft(*pos, 0), 1u);
  EXPECT_TRUE(perft_divide(*pos, 0).empty());
  // Depth 1: each legal move counts one.
  const auto one = perft_divide(*pos, 1);
  EXPECT_EQ(one.size(), 48u);
  for (const auto& [move, count] : one) EXPECT_EQ(count, 1u) << test_fen::move_text(move);
}

}  // namespace
