// The analysis features through the engine binary, as an analysing front end sees them: the
// fields of the info lines (seldepth, hashfull, currmove, wdl), Clear Hash and MultiPV.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/engine_process.h"

namespace {

using namespace std::chrono_literals;
using test_support::EngineProcess;

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The value after `word` in an info line, or -1.
long long info_value(const std::string& line, const std::string& word) {
  const std::regex form(" " + word + " (-?\\d+)");
  std::smatch m;
  return std::regex_search(line, m, form) ? std::stoll(m[1]) : -1;
}

std::vector<std::string> pv_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> pv;
  for (const std::string& l : lines)
    if (starts_with(l, "info multipv")) pv.push_back(l);
  return pv;
}

// A middlegame with many captures and checks, so that the lines go deep.
constexpr const char* KIWIPETE =
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

struct Analysis : ::testing::Test {
  void SetUp() override {
    engine.send("setoption name Threads value 1");
    ASSERT_TRUE(engine.sync());
  }
  void TearDown() override {
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
  std::vector<std::string> search(const std::string& go) {
    engine.send(go);
    return engine.read_until_prefix("bestmove");
  }
  EngineProcess engine;
};

TEST_F(Analysis, PvLinesCarryHashfullAndSeldepthInTheirPlaces) {
  engine.send(KIWIPETE);
  const auto pv = pv_lines(search("go depth 8"));
  ASSERT_FALSE(pv.empty());
  const std::regex form(
      "info multipv 1 time \\d+ nodes \\d+ nps \\d+000 hashfull \\d+ score (cp|mate) -?\\d+( "
      "lowerbound| upperbound)? "
      "depth (\\d+) seldepth (\\d+) pv [a-h][1-8][a-h][1-8].*");
  for (const std::string& l : pv) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, form)) << l;
    // Quiescence goes on below the nominal depth; the first iteration's lines included.
    EXPECT_GE(std::stoi(m[4]), std::stoi(m[3])) << l;
    EXPECT_LE(info_value(l, "hashfull"), 1000) << l;
  }
  EXPECT_GT(info_value(pv.back(), "seldepth"), 8) << pv.back();
}

// The table's fill counts only entries of the running search: near 0 at the start of a new
// game's first search, all of the sample once a long search has filled a 1 MB table.
TEST_F(Analysis, HashfullRisesFromNearZeroToFull) {
  engine.send("setoption name Hash value 1");
  engine.send("ucinewgame");
  engine.send(KIWIPETE);
  const auto pv = pv_lines(search("go depth 11"));
  ASSERT_FALSE(pv.empty());
  EXPECT_LE(info_value(pv.front(), "hashfull"), 5) << pv.front();
  EXPECT_EQ(info_value(pv.back(), "hashfull"), 1000) << pv.back();
  // The next search starts again from entries of its own, the old ones still in the table.
  const auto next = pv_lines(search("go depth 1"));
  ASSERT_FALSE(next.empty());
  EXPECT_LT(info_value(next.front(), "hashfull"), 100) << next.front();
}

// Clear Hash forgets what the searches learnt, as ucinewgame does, but keeps the position:
// a search after it repeats the node count of the first search from empty tables.
TEST_F(Analysis, ClearHashEmptiesTheTablesAndKeepsThePosition) {
  engine.send("ucinewgame");
  engine.send(KIWIPETE);
  const auto nodes = [this] { return info_value(pv_lines(search("go depth 9")).back(), "nodes"); };
  const long long fresh = nodes();
  EXPECT_NE(nodes(), fresh);  // a second search profits from the first one's table
  engine.send("setoption name Clear Hash");
  EXPECT_EQ(nodes(), fresh);
}

// The root announces its moves only from one second into a search on; every announced
// move is numbered in the root's order.
TEST_F(Analysis, CurrmoveOnlyAfterTheFirstSecond) {
  // A search of a few milliseconds, even on a slow and loaded machine (a sanitizer build on
  // two busy processors took over a second for six plies).
  engine.send(KIWIPETE);
  for (const std::string& l : search("go depth 3"))
    EXPECT_FALSE(starts_with(l, "info currmove")) << l;

  // A long search announces its moves. How soon after the first second the root starts its
  // next move depends on the machine (one root move of a sanitizer build on two busy
  // processors can take seconds), so the test waits for the first announcement.
  engine.send("go infinite");
  std::vector<std::string> lines = engine.read_until_prefix("info currmove", 60s);
  engine.send("stop");
  for (const std::string& l : engine.read_until_prefix("bestmove")) lines.push_back(l);
  const std::regex form("info currmove [a-h][1-8][a-h][1-8] currmovenumber (\\d+)");
  int announced = 0;
  for (const std::string& l : lines) {
    if (!starts_with(l, "info currmove")) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, form)) << l;
    EXPECT_GE(std::stoi(m[1]), 1);
    EXPECT_LE(std::stoi(m[1]), 48);  // the position's legal moves
    ++announced;
  }
  EXPECT_GT(announced, 0);
}

TEST_F(Analysis, ShowWdlFollowsEveryScoreWithSharesThatSumToAThousand) {
  engine.send("setoption name UCI_ShowWDL value true");
  // A mate in two for White, and a quiet position.
  for (const char* position : {"position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", KIWIPETE}) {
    engine.send(position);
    const auto pv = pv_lines(search("go depth 6"));
    ASSERT_FALSE(pv.empty());
    const std::regex form(
        ".* score (cp|mate) (-?\\d+)( lowerbound| upperbound)? wdl (\\d+) (\\d+) (\\d+) depth .*");
    for (const std::string& l : pv) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(l, m, form)) << l;
      EXPECT_EQ(std::stoi(m[4]) + std::stoi(m[5]) + std::stoi(m[6]), 1000) << l;
      if (m[1] == "mate") {
        EXPECT_EQ(m[4], std::stoi(m[2]) > 0 ? "1000" : "0") << l;
      }
    }
  }
  engine.send("setoption name UCI_ShowWDL value false");
  for (const std::string& l : pv_lines(search("go depth 3")))
    EXPECT_EQ(l.find(" wdl "), std::string::npos) << l;
}

// The groups of MultiPV lines of a search: each group runs from a "multipv 1" line on.
struct PvLineFields {
  int multipv, depth;
  std::string move;
};
std::vector<std::vector<PvLineFields>> line_groups(const std::vector<std::string>& lines) {
  std::vector<std::vector<PvLineFields>> groups;
  for (const std::string& l : pv_lines(lines)) {
    const int k = int(info_value(l, "multipv"));
    if (k == 1) groups.emplace_back();
    if (groups.empty()) continue;
    const size_t pv = l.find(" pv ");
    groups.back().push_back(
        {k, int(info_value(l, "depth")), l.substr(pv + 4, l.find(' ', pv + 4) - pv - 4)});
  }
  return groups;
}

// Every group of lines numbered from 1, with distinct moves; the best move is the first
// line's of the last group.
void expect_groups_of(const std::vector<std::string>& lines, size_t size) {
  const auto groups = line_groups(lines);
  ASSERT_FALSE(groups.empty());
  for (const auto& group : groups) {
    ASSERT_EQ(group.size(), size);
    std::set<std::string> moves;
    for (size_t k = 0; k < size; ++k) {
      EXPECT_EQ(group[k].multipv, int(k + 1));
      moves.insert(group[k].move);
    }
    EXPECT_EQ(moves.size(), size);
  }
  EXPECT_EQ(lines.back().substr(0, 9 + groups.back()[0].move.size()),
            "bestmove " + groups.back()[0].move);
}

TEST_F(Analysis, MultiPvWritesItsLinesAtEveryIterationsEnd) {
  engine.send("setoption name MultiPV value 3");
  engine.send(KIWIPETE);
  const auto lines = search("go depth 7");
  expect_groups_of(lines, 3);
  // One group per iteration at least (a slow search also shows its lines as each is done);
  // the last repeats the deepest iteration's.
  const auto groups = line_groups(lines);
  EXPECT_GE(groups.size(), 7u);
  for (const PvLineFields& f : groups.back()) EXPECT_EQ(f.depth, 7);
  engine.send("setoption name MultiPV value 1");
  expect_groups_of(search("go depth 5"), 1);
}

// Stopped in the middle of an iteration, the engine still reports three lines: the ones this
// iteration has, then those of the last one for the other moves.
TEST_F(Analysis, MultiPvAfterAStopStillGivesDistinctLines) {
  engine.send("setoption name MultiPV value 3");
  engine.send(KIWIPETE);
  for (const auto wait : {0ms, 30ms, 300ms, 1200ms}) {
    engine.send("go infinite");
    std::this_thread::sleep_for(wait);
    engine.send("stop");
    expect_groups_of(engine.read_until_prefix("bestmove"), 3);
  }
}

TEST_F(Analysis, MultiPvAboveTheLegalMovesGivesOneLinePerMove) {
  engine.send("setoption name MultiPV value 50");
  engine.send("position fen k7/8/8/8/8/8/8/4K2R b - - 0 1");
  expect_groups_of(search("go depth 5"), 3);
}

}  // namespace
