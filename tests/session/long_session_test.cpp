// Long sessions of the real engine over its pipes: a game of 600 moves sent as a GUI sends it,
// thousands of go/stop cycles in one process, the smallest and very large table sizes, and
// options changed between searches.  Every search must end in one legal bestmove, the
// process must survive all of it, and its resident memory must stay flat once warm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../support/engine_process.h"
#include "long_game.h"

namespace session {
namespace {

using test_support::EngineProcess;

// The move word of a "bestmove m [ponder p]" line; empty for any other line.
std::string bestmove_of(const std::string& line) {
  std::istringstream words(line);
  std::string first, move;
  words >> first >> move;
  return first == "bestmove" ? move : "";
}

std::string joined(const std::vector<std::string>& moves, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += " " + moves[i];
  return text;
}

std::string position_line(const std::vector<std::string>& moves, size_t count) {
  return count ? "position startpos moves" + joined(moves, count) : "position startpos";
}

// The uci handshake and one search thread with a small table, so that the tests measure the
// session and not the machine.
void start(EngineProcess& engine) {
  engine.send("uci");
  ASSERT_EQ(engine.read_until_prefix("uciok").back(), "uciok");
  engine.send("setoption name Threads value 1");
  engine.send("setoption name Hash value 16");
  ASSERT_TRUE(engine.sync());
}

// Waits for the bestmove of the search just started; it must be one of the legal moves.
void expect_legal_bestmove(EngineProcess& engine, const std::vector<std::string>& legal, const std::string& what) {
  const std::vector<std::string> lines = engine.read_until_prefix("bestmove");
  ASSERT_FALSE(lines.empty()) << what << ": no output";
  const std::string move = bestmove_of(lines.back());
  ASSERT_FALSE(move.empty()) << what << ": no bestmove, last line: " << lines.back();
  EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << what << ": bestmove " << move;
}

// The value echoed in "Optional <name> <value>", or -1 when the echo does not come.
long echoed_value(EngineProcess& engine, const std::string& name) {
  const std::string prefix = "Optional " + name + " ";
  for (const std::string& line : engine.read_until_prefix(prefix))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

TEST(LongSession, GameOfSixHundredMovesSentAsAGuiSendsIt) {
  const std::vector<std::string> game = long_game(1200, 20240611);
  EngineProcess engine;
  start(engine);
  // Before every move the whole game so far, as GUIs send it; a search every 100 plies.
  for (size_t ply = 0; ply <= game.size(); ++ply) {
    engine.send(position_line(game, ply));
    if (ply % 100 == 0) {
      engine.send("go depth 4");
      expect_legal_bestmove(engine, legal_moves_after({game.begin(), game.begin() + ply}),
                            "ply " + std::to_string(ply));
    }
  }
  // The engine's position after the last move is the game's, rule-50 counter included.
  engine.send("d");
  std::string fen;
  for (const std::string& line : engine.read_until_prefix("Fen: "))
    if (line.rfind("Fen: ", 0) == 0) fen = line.substr(5);
  EXPECT_EQ(fen.substr(0, fen.rfind(' ')), fen_after(game));
  // A timed search at the end of the long game.
  engine.send("go wtime 2000 btime 2000 winc 20 binc 20");
  expect_legal_bestmove(engine, legal_moves_after(game), "clock search after ply 1200");
  EXPECT_TRUE(engine.sync());
}

struct Cycle {
  const char* go;
  const char* then;  // sent right after the go line; nullptr for none
};
// A stop or ponderhit right behind its go arrives while the search runs (or just after it
// ended by itself); either way exactly one bestmove must come.
constexpr Cycle CYCLES[] = {
    {"go infinite", "stop"},
    {"go infinite", "stop"},
    {"go ponder wtime 60000 btime 60000", "stop"},
    {"go depth 1", nullptr},
    {"go nodes 300", nullptr},
    {"go infinite", "stop"},
    {"go movetime 1", nullptr},
    {"go ponder wtime 100 btime 100", "ponderhit"},
};

// With one thread and with helper threads that must stop with the main thread every time.
class GoStopCycles : public ::testing::TestWithParam<int> {};

TEST_P(GoStopCycles, ThousandsInOneProcessKeepMemoryFlat) {
  // Positions of a real game, from the opening to the late middle game.
  const std::vector<std::string> game = long_game(200, 7);
  std::vector<std::vector<std::string>> legal;
  for (size_t ply = 0; ply < game.size(); ply += 20) legal.push_back(legal_moves_after({game.begin(), game.begin() + ply}));

  EngineProcess engine;
  start(engine);
  engine.send("setoption name Threads value " + std::to_string(GetParam()));
  // The engine's empty tables take their pages only as the searches touch them: a small pawn
  // hash keeps that growth, which is no leak, well below what the test allows.
  engine.send("setoption name PawnsHash value 1");
  ASSERT_TRUE(engine.sync());
  constexpr int TOTAL = 3000, WARM = 300;
  long warm_kb = 0;
  for (int i = 0; i < TOTAL; ++i) {
    const size_t which = size_t(i) % legal.size();
    engine.send(position_line(game, which * 20));
    const Cycle& cycle = CYCLES[size_t(i / int(legal.size())) % std::size(CYCLES)];
    engine.send(cycle.go);
    if (cycle.then) engine.send(cycle.then);
    expect_legal_bestmove(engine, legal[which], "cycle " + std::to_string(i) + " " + cycle.go);
    if (HasFailure()) return;
    if (i % 50 == 49) {
      ASSERT_TRUE(engine.sync()) << "cycle " << i;  // and no second bestmove came first
    }
    if (i == WARM) warm_kb = engine.resident_kb();
  }
  ASSERT_TRUE(engine.sync());
  const long end_kb = engine.resident_kb();
  ASSERT_GT(warm_kb, 0);
  // Nothing per search may accumulate; a few MB cover the allocator's own bookkeeping.
  EXPECT_LT(end_kb - warm_kb, 4096) << "resident " << warm_kb << " kB after " << WARM << " cycles, " << end_kb
                                    << " kB after " << TOTAL;
}

INSTANTIATE_TEST_SUITE_P(LongSession, GoStopCycles, ::testing::Values(1, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Threads"; });

TEST(LongSession, SmallestAndVeryLargeTablesBetweenSearches) {
  // A table the machine cannot give must be refused by the engine, not end the process; under
  // AddressSanitizer a failed allocation must return null as it does without it.
  EngineProcess engine({}, "allocator_may_return_null=1");
  start(engine);
  const std::vector<std::string> start_legal = legal_moves_after({});
  auto search = [&](const std::string& what) {
    engine.send("position startpos moves e2e4 e7e5 g1f3");
    engine.send("go depth 6");
    expect_legal_bestmove(engine, legal_moves_after({"e2e4", "e7e5", "g1f3"}), what);
  };

  struct SizeCase {
    const char* option;
    const char* echo;
    long value, expected;
  };
  // Values below 2 give 1 MB, others the power of two at most the value; the pawn hash stops
  // at 1024 MB.
  constexpr SizeCase SIZES[] = {
      {"Hash", "TranspositionalTabularSizing", 1, 1},  {"Hash", "TranspositionalTabularSizing", 0, 1},
      {"Hash", "TranspositionalTabularSizing", -5, 1}, {"Hash", "TranspositionalTabularSizing", 3, 2},
      {"PawnsHash", "PawnsZobrist", 1, 1},              {"PawnsHash", "PawnsZobrist", 5000, 1024},
      {"PawnsHash", "PawnsZobrist", 1, 1},
  };
  for (const SizeCase& c : SIZES) {
    const std::string line = std::string("setoption name ") + c.option + " value " + std::to_string(c.value);
    engine.send(line);
    EXPECT_EQ(echoed_value(engine, c.echo), c.expected) << line;
    search(line);
  }

  // A large table is really there (cleared, so resident) and is given back when it shrinks.
  const long before_kb = engine.resident_kb();
  engine.send("setoption name Hash value 2048");
  const long large = echoed_value(engine, "TranspositionalTabularSizing");
  search("Hash 2048");
  if (large == 2048) {
    EXPECT_GT(engine.resident_kb(), before_kb + 1500 * 1024);
    engine.send("setoption name Hash value 1");
    EXPECT_EQ(echoed_value(engine, "TranspositionalTabularSizing"), 1);
    search("Hash 1 after 2048");
    EXPECT_LT(engine.resident_kb(), before_kb + 64 * 1024);
  }

  // The largest advertised size is more than this machine holds: the engine keeps a table
  // (the old one, or a smaller one it could get), says which, and goes on searching.
  engine.send("setoption name Hash value 65536");
  const long largest = echoed_value(engine, "TranspositionalTabularSizing");
  EXPECT_GE(largest, 1);
  engine.send("position startpos");
  engine.send("go depth 5");
  expect_legal_bestmove(engine, start_legal, "Hash 65536");
  engine.send("setoption name Hash value 1");
  EXPECT_EQ(echoed_value(engine, "TranspositionalTabularSizing"), 1);
  EXPECT_TRUE(engine.sync());
}

TEST(LongSession, OptionsChangedBetweenSearches) {
  const std::vector<std::string> game = long_game(120, 99);
  EngineProcess engine;
  start(engine);
  // Each line is followed by a search on the next position of the game.
  const char* const CHANGES[] = {
      "setoption name Threads value 2",          "setoption name Threads value 4",
      "setoption name Multiprocessor value false", "setoption name Multiprocessor value true",
      "setoption name Threads value 1",          "setoption name PawnScale value 150",
      "setoption name QueenScale value 1200",    "setoption name BishopPairScale value 0",
      "setoption name SmoothScaling value true", "setoption name Ponder value true",
      "setoption name PawnsHash value 4",        "setoption name Hash value 8",
      "setoption name BufferTime value 100",     "setoption name AlternativeTimeUsage value true",
      "setoption name TitanicMode value false",  "setoption name LurraTotalBaseCacheSize value 4",
      "ucinewgame",                              "setoption name PawnScale value 100",
      "setoption name Ponder value false",       "setoption name SmoothScaling value false",
  };
  size_t ply = 0;
  for (const char* change : CHANGES) {
    engine.send(change);
    ply = (ply + 6) % game.size();
    engine.send(position_line(game, ply));
    engine.send("go depth 6");
    expect_legal_bestmove(engine, legal_moves_after({game.begin(), game.begin() + ply}), change);
    engine.send("go wtime 300 btime 300");
    expect_legal_bestmove(engine, legal_moves_after({game.begin(), game.begin() + ply}),
                          std::string(change) + ", clock search");
  }
  EXPECT_TRUE(engine.sync());
}

}  // namespace
}  // namespace session
