// Searches driven through the real engine binary, as a GUI drives it: the uci reply, go
// with its limits, stop, ponder and ponderhit, commands during a search, options with
// their echo lines, games on the clock, the benchmark and quarnel bench.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/engine_process.h"
#include "io/processors.h"

namespace {

using namespace std::chrono_literals;
using test_support::EngineProcess;
using Clock = std::chrono::steady_clock;

// Reads past the banner, which comes out with the first flushed line.
void start(EngineProcess& engine) {
  engine.send("isready");
  for (int i = 0; i < 10; ++i)
    if (engine.read_line() == "readyok") return;
  FAIL() << "no readyok";
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The lines up to and including the bestmove line (that line is last, or missing on timeout).
std::vector<std::string> read_search(
    EngineProcess& engine, std::chrono::milliseconds timeout = test_support::DEFAULT_TIMEOUT) {
  return engine.read_until_prefix("bestmove", timeout);
}

struct Bestmove {
  std::string move, ponder;  // empty when missing
};

Bestmove parse_bestmove(const std::string& line) {
  static const std::regex form("bestmove (\\S+)(?: ponder (\\S+))?");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return {};
  return {m[1], m[2]};
}

Bestmove bestmove_of(const std::vector<std::string>& lines) {
  if (lines.empty() || !starts_with(lines.back(), "bestmove")) return {};
  return parse_bestmove(lines.back());
}

// The legal moves of a position, by the engine's own perft.
std::set<std::string> legal_moves(EngineProcess& engine, const std::string& position) {
  engine.send(position);
  engine.send("go perft 1");
  std::set<std::string> moves;
  while (auto line = engine.read_line()) {
    if (starts_with(*line, "Nodes searched")) break;
    const size_t colon = line->find(':');
    if (colon != std::string::npos) moves.insert(line->substr(0, colon));
  }
  return moves;
}

// The value after `word` in an info line, or -1.
long long info_value(const std::string& line, const std::string& word) {
  const std::regex form(" " + word + " (-?\\d+)");
  std::smatch m;
  return std::regex_search(line, m, form) ? std::stoll(m[1]) : -1;
}

// The deepest depth of the PV lines of a search.
long long deepest_pv(const std::vector<std::string>& lines) {
  long long deepest = -1;
  for (const std::string& l : lines)
    if (starts_with(l, "info multipv")) deepest = std::max(deepest, info_value(l, "depth"));
  return deepest;
}

// Nothing but info lines arrives within the time: the search has not answered.
bool no_bestmove_within(EngineProcess& engine, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (auto line = engine.read_line(std::max(
             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()), 0ms)))
    if (!starts_with(*line, "info")) return false;
  return true;
}

// While it lives, this thread (and so an engine started from it, which inherits the mask) runs
// on the first `count` processors of its mask only.
class PinnedToFirstProcessors {
 public:
  explicit PinnedToFirstProcessors(int count) {
    CPU_ZERO(&saved_);
    EXPECT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&pinned) < count; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) CPU_SET(cpu, &pinned);
    EXPECT_EQ(sched_setaffinity(0, sizeof pinned, &pinned), 0);
  }
  ~PinnedToFirstProcessors() { sched_setaffinity(0, sizeof saved_, &saved_); }
  PinnedToFirstProcessors(const PinnedToFirstProcessors&) = delete;
  PinnedToFirstProcessors& operator=(const PinnedToFirstProcessors&) = delete;

 private:
  cpu_set_t saved_;
};

// An option line as front ends read it, by the protocol's pattern
//   option name <id> type <t> [default <x>] [min <y>] [max <z>] [var <v>]*
// (regex-based client libraries read it exactly so; a field out of this order is lost).
struct AdvertisedOption {
  std::string type, default_value, min, max;
  bool operator==(const AdvertisedOption&) const = default;
};
std::ostream& operator<<(std::ostream& out, const AdvertisedOption& o) {
  return out << o.type << " default '" << o.default_value << "' min '" << o.min << "' max '"
             << o.max << "'";
}

std::map<std::string, AdvertisedOption> parse_option_lines(const std::vector<std::string>& lines) {
  static const std::regex grammar(
      "option name (.+?) type (\\S+)(?: default (.*?))?(?: min (\\S+))?(?: max (\\S+))?"
      "(?: var .*)?");
  std::map<std::string, AdvertisedOption> options;
  for (const std::string& line : lines) {
    if (!starts_with(line, "option")) continue;
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, grammar)) << line;
    options[m[1]] = {m[2], m[3], m[4], m[5]};
  }
  return options;
}

// The Threads default of the uci reply of an engine started now.
std::string advertised_threads_default() {
  EngineProcess engine;
  engine.send("uci");
  const auto options = parse_option_lines(engine.read_until("uciok"));
  const auto threads = options.find("Threads");
  return threads == options.end() ? "" : threads->second.default_value;
}

struct Search : ::testing::Test {
  void SetUp() override { start(engine); }
  void TearDown() override {
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
  EngineProcess engine;
};

TEST_F(Search, UciReplyNamesTheEngineAndItsOptions) {
  engine.send("uci");
  const auto lines = engine.read_until("uciok");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string("id name ") + QUARNEL_VERSION_LABEL + " ");
  EXPECT_EQ(lines[1], "id author the Quarnel developers");
  EXPECT_TRUE(starts_with(lines[2], "id rights ")) << lines[2];
  EXPECT_TRUE(starts_with(lines[3], "id dedication ")) << lines[3];
  EXPECT_EQ(lines.back(), "uciok");
  const std::string threads = std::to_string(std::clamp(io::usable_processors(), 1, 16));
  const std::map<std::string, AdvertisedOption> expected = {
      {"Hash", {"spin", "32", "1", "65536"}},
      {"Multiprocessor", {"check", "true", "", ""}},
      {"Threads", {"spin", threads, "1", "16"}},
      {"Ponder", {"check", "false", "", ""}},
      {"Move Overhead", {"spin", "10", "0", "5000"}},
      {"UCI_Chess960", {"check", "false", "", ""}},
      {"LurraTripleBaseDir", {"string", "<empty>", "", ""}},
      {"LurraTotalBaseDir", {"string", "<empty>", "", ""}},
      {"LurraTotalBaseCacheSize", {"spin", "1", "1", "1024"}},
      {"MultiPV", {"spin", "1", "1", "256"}},
      {"UCI_ShowWDL", {"check", "false", "", ""}},
      {"Use NNUE", {"check", "false", "", ""}},
      {"EvalFile", {"string", "<empty>", "", ""}},
      {"UCI_LimitStrength", {"check", "false", "", ""}},
      {"UCI_Elo", {"spin", "1500", "1320", "2700"}},
      {"Skill Level", {"spin", "20", "0", "20"}},
      {"Clear Hash", {"button", "", "", ""}},
      {"UCI_AnalyseMode", {"check", "false", "", ""}},
      {"UCI_Opponent", {"string", "<empty>", "", ""}},
      {"UCI_EngineAbout",
       {"string", "Quarnel, a UCI chess engine by the Quarnel developers", "", ""}},
  };
  EXPECT_EQ(parse_option_lines(lines), expected);
  // cutechess drops a spin option whose default lies outside its range.
  for (const auto& [name, option] : parse_option_lines(lines))
    if (option.type == "spin") {
      EXPECT_LE(std::stoll(option.min), std::stoll(option.default_value)) << name;
      EXPECT_LE(std::stoll(option.default_value), std::stoll(option.max)) << name;
    }
  // Nothing but the id lines, the option lines and uciok.
  EXPECT_EQ(lines.size(), 4 + expected.size() + 1);
}

// Under taskset or a container's limit the engine must not start a thread per processor of
// the machine: the default follows the affinity mask it inherits.
TEST(ThreadsDefault, FollowsTheProcessorsTheEngineMayRunOn) {
  std::string pinned;
  {
    PinnedToFirstProcessors one(1);
    pinned = advertised_threads_default();
  }
  EXPECT_EQ(pinned, "1");
}

TEST_F(Search, GoDepthStopsAfterThatIteration) {
  engine.send("position startpos moves e2e4");
  engine.send("go depth 5");
  const auto lines = read_search(engine);
  EXPECT_EQ(deepest_pv(lines), 5);
  for (const std::string& l : lines) EXPECT_NE(l, "info depth 6");
  const Bestmove best = bestmove_of(lines);
  EXPECT_TRUE(legal_moves(engine, "position startpos moves e2e4").count(best.move)) << best.move;
  // The final PV line repeats the search's result with its time, speed and variation.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[lines.size() - 2],
      std::regex(
          "info multipv 1 time \\d+ nodes \\d+ nps \\d*000 hashfull \\d+ score (cp|mate) -?\\d+ "
          "depth 5 seldepth \\d+ pv " +
          best.move + "( [a-h][1-8][a-h][1-8][nbrq]?)*")))
      << lines[lines.size() - 2];
}

TEST_F(Search, IsreadyIsAnsweredAndStopEndsAnInfiniteSearch) {
  const std::string position = "position startpos moves d2d4 g8f6";
  engine.send(position);
  engine.send("go infinite");
  std::this_thread::sleep_for(1300ms);
  engine.send("isready");
  bool timed_line = false;
  for (;;) {
    const auto line = engine.read_line();
    ASSERT_TRUE(line);
    ASSERT_FALSE(starts_with(*line, "bestmove")) << "an infinite search answered on its own";
    // The once-a-second progress line.
    timed_line |=
        std::regex_match(*line, std::regex("info time \\d+ nodes \\d+ nps \\d+000 hashfull \\d+"));
    if (*line == "readyok") break;
  }
  EXPECT_TRUE(timed_line);
  const auto stop_sent = Clock::now();
  engine.send("stop");
  const Bestmove best = bestmove_of(read_search(engine));
  EXPECT_LT(Clock::now() - stop_sent, 5s);
  EXPECT_TRUE(legal_moves(engine, position).count(best.move)) << best.move;
  if (!best.ponder.empty()) {
    EXPECT_TRUE(legal_moves(engine, position + " " + best.move).count(best.ponder)) << best.ponder;
  }
}

TEST_F(Search, MovetimeComesBackInAboutThatTime) {
  engine.send("position startpos");
  const auto sent = Clock::now();
  engine.send("go movetime 200");
  const Bestmove best = bestmove_of(read_search(engine));
  const auto elapsed = Clock::now() - sent;
  EXPECT_FALSE(best.move.empty());
  EXPECT_GE(elapsed, 190ms);
  EXPECT_LT(elapsed, 5s);  // loose: a loaded machine or a sanitizer build is slow to answer
}

TEST_F(Search, GoArrivingDuringASearchIsIgnored) {
  engine.send("position startpos");
  engine.send("go infinite");
  engine.send("go depth 1");
  EXPECT_TRUE(no_bestmove_within(engine, 300ms));
  engine.send("stop");
  EXPECT_FALSE(bestmove_of(read_search(engine)).move.empty());
  engine.send("isready");
  EXPECT_EQ(engine.read_until("readyok").back(), "readyok");
  for (const std::string& l : engine.read_until("readyok", 200ms))
    EXPECT_FALSE(starts_with(l, "bestmove"));
}

TEST_F(Search, UcinewgameEndsTheSearchButKeepsThePosition) {
  engine.send("position startpos moves e2e4");
  engine.send("go infinite");
  std::this_thread::sleep_for(100ms);
  engine.send("ucinewgame");
  EXPECT_FALSE(bestmove_of(read_search(engine)).move.empty());
  engine.send("d");
  const auto shown = engine.read_until_prefix("Key: ");
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"),
            shown.end());
  // Once no search runs it resets the game.
  engine.send("ucinewgame");
  EXPECT_EQ(*legal_moves(engine, "position moves e2e4").begin(), "a7a5");
}

TEST(SearchExit, QuitDuringASearchEndsTheProcessAtOnce) {
  EngineProcess engine;
  start(engine);
  engine.send("position startpos");
  engine.send("go infinite");
  std::this_thread::sleep_for(200ms);
  const auto sent = Clock::now();
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(10s), 0);
  EXPECT_LT(Clock::now() - sent, 5s);
}

TEST_F(Search, PonderWaitsForPonderhitThenPlaysOnItsClock) {
  const std::string position = "position startpos moves e2e4 e7e5";
  engine.send(position);
  engine.send("go ponder wtime 2000 btime 2000");
  // The target for 2 s is under 0.1 s: only pondering keeps the search from answering.
  EXPECT_TRUE(no_bestmove_within(engine, 600ms));
  const auto hit = Clock::now();
  engine.send("ponderhit");
  const Bestmove best = bestmove_of(read_search(engine));
  EXPECT_LT(Clock::now() - hit, 3s);  // the pondering time already used up the target
  EXPECT_TRUE(legal_moves(engine, position).count(best.move)) << best.move;
}

TEST_F(Search, PonderMissIsEndedByStop) {
  engine.send("position startpos moves e2e4");
  engine.send("go ponder wtime 60000 btime 60000");
  EXPECT_TRUE(no_bestmove_within(engine, 300ms));
  engine.send("stop");
  EXPECT_FALSE(bestmove_of(read_search(engine, 5s)).move.empty());
}

// A search that ends by itself (here at once: the side to move is mated) still waits for
// stop when it was infinite; commands are served meanwhile.
TEST_F(Search, FinishedInfiniteSearchWaitsForStop) {
  engine.send("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  engine.send("go infinite");
  EXPECT_TRUE(no_bestmove_within(engine, 300ms));
  engine.send("isready");
  EXPECT_EQ(engine.read_line(), "readyok");
  engine.send("stop");
  EXPECT_EQ(engine.read_line(), "bestmove 0000");
}

TEST_F(Search, NoMoveToPlayGivesTheNullMove) {
  for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1",     // mated
                          "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {  // stalemated
    engine.send(std::string("position fen ") + fen);
    engine.send("go depth 3");
    const auto lines = read_search(engine, 10s);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bestmove 0000") << fen;
  }
}

TEST_F(Search, NodesLimitStopsNearTheCountAndRepeats) {
  // Only a search on one thread repeats its node count exactly.
  engine.send("setoption name Threads value 1");
  long long counts[2];
  for (long long& count : counts) {
    engine.send("ucinewgame");
    engine.send("position startpos");
    engine.send("go nodes 30000");
    const auto lines = read_search(engine);
    ASSERT_FALSE(bestmove_of(lines).move.empty());
    count = info_value(lines[lines.size() - 2], "nodes");
    EXPECT_GE(count, 30000);
    EXPECT_LT(count, 30000 + 40000);  // checked every 4096 moves for White
  }
  EXPECT_EQ(counts[0], counts[1]);
}

TEST_F(Search, MateLimitStopsOnceTheMateIsFound) {
  const std::string position = "position fen kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";  // Ra6 and b7 mate
  engine.send(position);
  engine.send("go mate 2");
  const auto lines = read_search(engine);
  EXPECT_EQ(bestmove_of(lines).move, "a1a6");
  EXPECT_LE(deepest_pv(lines), 5);
  EXPECT_TRUE(std::regex_search(lines[lines.size() - 2], std::regex("score mate 2 ")));
  // No mate in one: the search goes on until stopped.
  engine.send(position);
  engine.send("go mate 1");
  EXPECT_TRUE(no_bestmove_within(engine, 500ms));
  engine.send("stop");
  EXPECT_EQ(bestmove_of(read_search(engine)).move, "a1a6");
}

TEST_F(Search, SearchmovesLimitTheRootInAnalysis) {
  engine.send("position startpos");
  engine.send("go depth 4 searchmoves h2h3");
  EXPECT_EQ(bestmove_of(read_search(engine)).move, "h2h3");
  engine.send("go searchmoves g2g4 b1a3 depth 3");
  const std::string best = bestmove_of(read_search(engine)).move;
  EXPECT_TRUE(best == "g2g4" || best == "b1a3") << best;
}

TEST_F(Search, SearchAfterANullMoveInTheList) {
  const std::string position = "position startpos moves e2e4 0000";
  const std::set<std::string> legal = legal_moves(engine, position);
  EXPECT_TRUE(legal.count("e4e5")) << "White moves again";
  engine.send(position);
  engine.send("go depth 4");
  const std::string best = bestmove_of(read_search(engine)).move;
  EXPECT_TRUE(legal.count(best)) << best;
}

TEST_F(Search, UnknownGoWordsAreReportedAndIgnored) {
  engine.send("position startpos");
  engine.send("go depth 2 wibble");
  const auto lines = read_search(engine);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "info string unknown go word ignored: wibble"),
            lines.end());
  EXPECT_FALSE(bestmove_of(lines).move.empty());
}

TEST_F(Search, PonderOptionGivesAPlayablePonderMove) {
  engine.send("setoption name Ponder value true");
  EXPECT_EQ(engine.read_line(), "Optional Ponder true");
  const std::string position = "position startpos moves g1f3 d7d5 g2g3";
  engine.send(position);
  engine.send("go depth 6");
  const Bestmove best = bestmove_of(read_search(engine));
  ASSERT_FALSE(best.ponder.empty());
  EXPECT_TRUE(legal_moves(engine, position + " " + best.move).count(best.ponder)) << best.ponder;
}

// Games against itself on the clock: every move legal, the clock never runs out, also with
// more search threads than the processors the engine may run on.
struct ClockGame {
  const char* name;
  int base_ms, increment_ms, moves_to_go;  // moves_to_go 0: the rest of the game
  int plies;
  int threads_per_processor = 0;  // 0: the default thread count; else on two processors
};
void PrintTo(const ClockGame& g, std::ostream* out) { *out << g.name; }

class ClockGames : public ::testing::TestWithParam<ClockGame> {};

TEST_P(ClockGames, LegalMovesAndNoTimeForfeit) {
  const ClockGame& g = GetParam();
  // Oversubscribed: the engine runs on two processors whatever the machine has, so that its
  // threads outnumber them as the case says (the thread limit is 16).
  std::optional<PinnedToFirstProcessors> pinned;
  if (g.threads_per_processor) pinned.emplace(std::min(2, io::usable_processors()));
  EngineProcess engine;
  pinned.reset();
  start(engine);
  if (g.threads_per_processor) {
    const int threads = std::min(16, g.threads_per_processor * std::min(2, io::usable_processors()));
    engine.send("setoption name Threads value " + std::to_string(threads));
  }
  engine.send("ucinewgame");
  std::string moves;
  long long clock_ms[2] = {g.base_ms, g.base_ms};
  for (int ply = 0; ply < g.plies; ++ply) {
    const std::string position = "position startpos" + (moves.empty() ? "" : " moves" + moves);
    const std::set<std::string> legal = legal_moves(engine, position);
    if (legal.empty()) break;  // the game is over
    const int side = ply % 2;
    if (g.moves_to_go && ply > 0 && ply % (2 * g.moves_to_go) == 0)
      for (long long& c : clock_ms) c += g.base_ms;
    std::string go = "go wtime " + std::to_string(clock_ms[0]) + " btime " +
                     std::to_string(clock_ms[1]) + " winc " + std::to_string(g.increment_ms) +
                     " binc " + std::to_string(g.increment_ms);
    if (g.moves_to_go)
      go += " movestogo " + std::to_string(g.moves_to_go - (ply / 2) % g.moves_to_go);
    engine.send(position);
    const auto sent = Clock::now();
    engine.send(go);
    const Bestmove best = bestmove_of(read_search(engine, 30s));
    const auto used =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    clock_ms[side] -= used;
    ASSERT_GT(clock_ms[side], 0) << "lost on time at ply " << ply << ": " << used << " ms used of "
                                 << clock_ms[side] + used << " ms";
    clock_ms[side] += g.increment_ms;
    ASSERT_TRUE(legal.count(best.move))
        << "illegal move " << best.move << " at ply " << ply << " after" << moves;
    moves += " " + best.move;
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// The clock is checked every 4096 moves for White: a slow (sanitizer) build needs tens of
// milliseconds for that many, which the clocks below leave room for.
const ClockGame clock_games[] = {
    {"SuddenDeathWithIncrement", 3000, 30, 0, 80},
    {"RepeatingControlOfTenMoves", 1500, 0, 10, 60},
    {"ShortClockWithIncrement", 1000, 60, 0, 60},
    {"RepeatingControlOnEightThreadsPerProcessor", 1500, 0, 10, 60, 8},
};

INSTANTIATE_TEST_SUITE_P(Shell, ClockGames, ::testing::ValuesIn(clock_games),
                         [](const auto& info) { return std::string(info.param.name); });

// One setoption line and the lines it must answer with (none for options that are silent).
struct OptionCase {
  const char* name;
  const char* line;
  std::vector<std::string> echo;
};
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

const OptionCase option_cases[] = {
    {"HashRoundsDownToAPowerOfTwo",
     "setoption name Hash value 100",
     {"Optional TranspositionalTabularSizing 64"}},
    {"HashLongName",
     "setoption name TranspositionalTabularSizing value 3",
     {"Optional TranspositionalTabularSizing 2"}},
    {"HashZeroIsOne", "setoption name Hash value 0", {"Optional TranspositionalTabularSizing 1"}},
    {"HashNegativeIsOne",
     "setoption name Hash value -7",
     {"Optional TranspositionalTabularSizing 1"}},
    {"PawnsHash", "setoption name PawnsHash value 5", {"Optional PawnsZobrist 4"}},
    {"PawnsHashZeroIsOne", "setoption name PawnsZobrist value 0", {"Optional PawnsZobrist 1"}},
    {"TitanicModeIsSilent", "setoption name TitanicMode value false", {}},
    {"SmoothScalingAnswersReadyok", "setoption name SmoothScaling value true", {"readyok"}},
    {"BufferTimeHigh", "setoption name BufferTime value 20000", {"Optional BufferTime 10000"}},
    {"BufferTimeLow", "setoption name BufferTime value -4", {"Optional BufferTime 0"}},
    {"OutputDelay", "setoption name OutputDelay value 70000", {"Optional OutputDelay 60000"}},
    {"AlternativeTimeUsage",
     "setoption name AlternativeTimeUsage value true",
     {"Optional AlternativeTimeUsage true"}},
    {"MoveOverhead", "setoption name Move Overhead value 50", {"Optional Move Overhead 50"}},
    {"MoveOverheadHigh",
     "setoption name Move Overhead value 6000",
     {"Optional Move Overhead 5000"}},
    {"PonderOtherTextKeepsTheValue", "setoption name Ponder value yes", {"Optional Ponder false"}},
    {"BishopPairZero", "setoption name BishopPairScale value 0", {"Optional BishopPairScale 0"}},
    {"BishopPairHigh",
     "setoption name BishopPairScale value 500",
     {"Optional BishopPairScale 150"}},
    {"PawnScaleLow", "setoption name PawnScale value 10", {"Optional PawnScale 50"}},
    {"KnightScaleHigh", "setoption name KnightScale value 1000", {"Optional KnightScale 500"}},
    {"BishopScaleLow", "setoption name BishopScale value 100", {"Optional BishopScale 150"}},
    {"RookScaleHigh", "setoption name RookScale value 800", {"Optional RookScale 700"}},
    {"QueenScaleTextIsZero", "setoption name QueenScale value many", {"Optional QueenScale 500"}},
    {"TripleBaseDirKeepsBlanks",
     "setoption name LurraTripleBaseDir value /tmp/no such dir",
     {"Optional LurraTripleBaseDir /tmp/no such dir"}},
    {"TotalBaseDir",
     "setoption name LurraTotalBaseDir value C:/tb/total",
     {"Optional LurraTotalBaseDir C:/tb/total"}},
    {"TotalBaseCacheRoundsDown",
     "setoption name LurraTotalBaseCacheSize value 3",
     {"TotalBaseCache is 2mb + (1mb)"}},
    {"TotalBaseCacheHighIsTheMaximum",
     "setoption name LurraTotalBaseCacheSize value 8388608",
     {"TotalBaseCache is 1024mb + (1mb)"}},
    {"TotalBaseCacheNegativeIsOne",
     "setoption name LurraTotalBaseCacheSize value -3",
     {"TotalBaseCache is 1mb + (1mb)"}},
    {"TotalBaseCacheZeroIsOne",
     "setoption name LurraTotalBaseCacheSize value 0",
     {"TotalBaseCache is 1mb + (1mb)"}},
    {"ThreadsIsSilent", "setoption name Threads value 4", {}},
    {"MultiprocessorIsSilent", "setoption name Multiprocessor value false", {}},
    {"NameWithoutValue", "setoption name Hash", {}},
    // Option names are not case sensitive, and still match by their beginning.
    {"NameInLowerCase",
     "setoption name hash value 64",
     {"Optional TranspositionalTabularSizing 64"}},
    {"NameInMixedCase", "setoption name pONDER value true", {"Optional Ponder true"}},
    {"EmptyTextIsWrittenEmpty",
     "setoption name LurraTotalBaseDir value <empty>",
     {"Optional LurraTotalBaseDir "}},
    {"MultiPVIsSilent", "setoption name MultiPV value 300", {}},
    {"ShowWdlIsSilent", "setoption name UCI_ShowWDL value true", {}},
    {"ClearHashIsSilent", "setoption name clear hash", {}},
    {"AnalyseModeIsAccepted", "setoption name UCI_AnalyseMode value true", {}},
    {"OpponentIsAccepted", "setoption name UCI_Opponent value GM 2800 human Some Body", {}},
    {"EngineAboutIsAccepted", "setoption name UCI_EngineAbout value anything", {}},
    {"Chess960IsSilent", "setoption name uci_chess960 value true", {}},
    {"UnknownName", "setoption name Contempt value 10", {}},
};

class OptionEcho : public Search, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionEcho, AnswersWithItsLine) {
  const OptionCase& c = GetParam();
  engine.send(c.line);
  engine.send("isready");
  std::vector<std::string> lines = engine.read_until("readyok");
  if (c.echo == std::vector<std::string>{"readyok"}) {
    // SmoothScaling answers with a readyok of its own, before the one of isready.
    EXPECT_EQ(lines, c.echo);
    lines = engine.read_until("readyok");
  } else {
    // The tablebase options go on with the lines of their directory scan.
    std::vector<std::string> answer(lines.begin(), lines.end() - 1);
    while (answer.size() > c.echo.size() && starts_with(answer.back(), "info string"))
      answer.pop_back();
    EXPECT_EQ(answer, c.echo);
  }
  EXPECT_EQ(lines.back(), "readyok");
}

INSTANTIATE_TEST_SUITE_P(Shell, OptionEcho, ::testing::ValuesIn(option_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Search, StoredOptionsShowInTheUciReply) {
  engine.send("setoption name Threads value 40");
  engine.send("setoption name LurraTotalBaseDir value /tb/five men");
  engine.send("setoption name LurraTripleBaseDir value /tb/triple");
  engine.send("setoption name LurraTripleBaseDir value <empty>");
  engine.send("uci");
  const auto options = parse_option_lines(engine.read_until("uciok"));
  EXPECT_EQ(options.at("Threads").default_value, "16");
  EXPECT_EQ(options.at("LurraTotalBaseDir").default_value, "/tb/five men");
  EXPECT_EQ(options.at("LurraTripleBaseDir").default_value, "<empty>");
}

TEST_F(Search, PieceValueChangeRebuildsTheMaterialTable) {
  auto material = [&] {
    engine.send("eval");
    std::string line;
    for (const std::string& l : engine.read_until_prefix("static eval"))
      if (starts_with(l, "material")) line = l;
    return line;
  };
  engine.send("position fen 4k3/8/8/8/8/8/P7/4K3 w - - 0 1");
  const std::string before = material();
  ASSERT_FALSE(before.empty());
  engine.send("setoption name PawnScale value 200");
  EXPECT_EQ(engine.read_line(), "Optional PawnScale 200");
  EXPECT_NE(material(), before);
}

TEST_F(Search, BenchmarkWithAGoLine) {
  engine.send("benchmark go depth 3");
  std::vector<std::string> lines;
  int bestmoves = 0;
  for (; bestmoves < 16; ++bestmoves) {
    const auto search = read_search(engine);
    if (search.empty() || !starts_with(search.back(), "bestmove")) break;
    lines.insert(lines.end(), search.begin(), search.end());
  }
  EXPECT_EQ(bestmoves, 16);
  // The benchmark's own lines are not flushed: a readyok brings the last of them out.
  engine.send("isready");
  const auto rest = engine.read_until("readyok");
  lines.insert(lines.end(), rest.begin(), rest.end());
  int positions = 0;
  for (const std::string& l : lines)
    positions += std::regex_match(
        l, std::regex("Position " + std::to_string(positions + 1) + ": Nodes: \\d+ Time: \\d+ms"));
  EXPECT_EQ(positions, 16);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(
      std::regex_match(lines[lines.size() - 3], std::regex("Total Nodes: \\d+ Time: \\d+ms")));
  EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], std::regex("Total NPS: \\d+")));
}

// A script writes its lines and closes the pipe, as `printf 'position ...\ngo depth 8\n' |
// quarnel` does: the search still answers, and the process then ends with status 0.  A
// search with a limit of its own runs to that limit; one that would wait for a stop or a
// ponderhit is stopped at once.
struct EndOfInputCase {
  const char* name;
  const char* go;
  int full_depth;  // the depth the final line must show; 0: any
};
void PrintTo(const EndOfInputCase& c, std::ostream* out) { *out << c.name; }

const EndOfInputCase end_of_input_cases[] = {
    {"DepthRunsToItsEnd", "go depth 8", 8},
    {"ClockSearchAnswers", "go wtime 2000 btime 2000 winc 20 binc 20", 0},
    {"NodesRunToTheirEnd", "go nodes 20000", 0},
    {"InfiniteIsStopped", "go infinite", 0},
    {"PonderIsStopped", "go ponder wtime 60000 btime 60000", 0},
    {"NoLimitIsStopped", "go", 0},
};

class EndOfInput : public ::testing::TestWithParam<EndOfInputCase> {};

TEST_P(EndOfInput, TheSearchStillAnswersThenTheProcessEnds) {
  const EndOfInputCase& c = GetParam();
  const std::string position = "position startpos moves e2e4 c7c5";
  std::set<std::string> legal;
  {
    EngineProcess reference;
    legal = legal_moves(reference, position);
  }
  EngineProcess engine;
  engine.send(position);
  engine.send(c.go);
  engine.close_input();
  std::vector<std::string> lines;
  for (auto line = engine.read_line(); line; line = engine.read_line()) lines.push_back(*line);
  ASSERT_FALSE(lines.empty());
  const Bestmove best = parse_bestmove(lines.back());
  EXPECT_TRUE(legal.count(best.move)) << lines.back();
  if (c.full_depth) {
    EXPECT_EQ(deepest_pv(lines), c.full_depth);
  }
  EXPECT_EQ(engine.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shell, EndOfInput, ::testing::ValuesIn(end_of_input_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A benchmark of searches that wait for a stop starts a new one at each position after the
// input has ended: every one of them is stopped as the first was, and the process ends.
TEST(EndOfInputDuringABenchmark, EveryPositionsSearchIsStopped) {
  for (const char* go : {"benchmark go infinite", "benchmark go ponder"}) {
    EngineProcess engine;
    engine.send(go);
    engine.close_input();
    const std::string output = engine.read_to_end(120s);
    EXPECT_TRUE(std::regex_search(output, std::regex("Position 16: Nodes: \\d+"))) << go;
    EXPECT_TRUE(std::regex_search(output, std::regex("Total Nodes: \\d+"))) << go;
    EXPECT_EQ(engine.wait_exit(), 0) << go;
  }
}

// The node total of `quarnel bench` as shipped (one thread, go depth 12): the search's
// signature.  The search is deterministic, so any change of search or evaluation behaviour
// changes it; such a change updates tests/data/bench_signature.txt in the same commit, with
// the reason in the commit message.  A total that differs between a release and a sanitizer
// build points at undefined behaviour.
TEST(CommandLineBench, NodeTotalIsTheSignature) {
  std::ifstream signature_file(QUARNEL_DATA_DIR "/bench_signature.txt");
  std::string signature;
  ASSERT_TRUE(signature_file >> signature);
  EngineProcess engine({"bench"});
  engine.close_input();
  const std::string output = engine.read_to_end(600s);
  EXPECT_EQ(engine.wait_exit(), 0);
  EXPECT_TRUE(std::regex_search(output, std::regex("Position 16: Nodes: \\d+")));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(output, m, std::regex("Total Nodes: (\\d+) Time")));
  EXPECT_EQ(m[1], signature);
}

// Go words that end every search by themselves run as the benchmark's go line, with or
// without the "go"; words that may not end are refused (CommandLine tests).
TEST(CommandLineBench, WordsThatEndEverySearch) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"depth", "2"}, {"go", "nodes", "2000", "mate", "1"},
        {"wtime 300 btime 300", "winc", "10", "binc", "10", "movestogo", "5"}}) {
    SCOPED_TRACE(words[0]);
    std::vector<std::string> args{"bench"};
    args.insert(args.end(), words.begin(), words.end());
    EngineProcess engine(args);
    engine.close_input();
    const std::string output = engine.read_to_end(120s);
    EXPECT_TRUE(std::regex_search(output, std::regex("Total Nodes: \\d+"))) << output;
    EXPECT_EQ(engine.wait_exit(), 0);
  }
}

}  // namespace
