// Adjustable strength through the real engine binary, as a front end uses it: the options
// and their clamping, a level that plays the same moves alone, beside other busy engines and
// with Threads 4, analysis at full strength, the pace on a long clock, and the weakest level
// mating a bare king.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/engine_process.h"
#include "../support/game_position.h"
#include "board/legal_moves.h"
#include "board/position.h"
#include "board_environment.h"
#include "io/processors.h"

namespace {

using namespace std::chrono_literals;
using test_support::EngineProcess;
using Clock = std::chrono::steady_clock;

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void start(EngineProcess& engine) { ASSERT_TRUE(engine.sync()) << "no readyok"; }

void set_options(EngineProcess& engine, const std::vector<std::string>& options) {
  for (const std::string& o : options) engine.send("setoption name " + o);
}

// What a search answered: its move and the node count of its last report.
struct Answer {
  std::string move;
  long long nodes = -1;
  bool operator==(const Answer&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Answer& a) { return out << a.move << " after " << a.nodes << " nodes"; }

long long info_value(const std::string& line, const std::string& word) {
  const std::regex form(" " + word + " (-?\\d+)");
  std::smatch m;
  return std::regex_search(line, m, form) ? std::stoll(m[1]) : -1;
}

Answer search(EngineProcess& engine, const std::string& position, const std::string& go) {
  engine.send(position);
  engine.send(go);
  Answer a;
  for (const std::string& line : engine.read_until_prefix("bestmove")) {
    if (starts_with(line, "info") && info_value(line, "nodes") >= 0) a.nodes = info_value(line, "nodes");
    if (starts_with(line, "bestmove")) {
      std::istringstream words(line.substr(9));
      words >> a.move;
    }
  }
  return a;
}

// A level's game from its start: the seed fixed, the tables fresh.
Answer search_new_game(EngineProcess& engine, const std::string& position, const std::string& go) {
  engine.send("ucinewgame");
  return search(engine, position, go);
}

const std::vector<std::string> LEVEL_2000 = {"UCI_LimitStrength value true", "UCI_Elo value 2000",
                                             "LevelSeed value 20270104"};
constexpr const char* LEVEL_GO = "go wtime 30000 btime 30000 winc 300 binc 300";
constexpr const char* ITALIAN = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 d2d3";

struct OptionCase {
  const char* name;
  const char* setoption;
  const char* info;  // "": no line
};
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

const OptionCase option_cases[] = {
    {"EloBelowTheRange", "UCI_Elo value 1000", "info string UCI_Elo 1000 is outside 1320 to 2700: set to 1320"},
    {"EloAboveTheRange", "UCI_Elo value 3200", "info string UCI_Elo 3200 is outside 1320 to 2700: set to 2700"},
    {"EloNotANumber", "UCI_Elo value strong", "info string UCI_Elo strong is outside 1320 to 2700: set to 1320"},
    {"EloInRangeAnyCase", "uci_elo value 2700", ""},
    {"SkillBelowTheRange", "Skill Level value -3", "info string Skill Level -3 is outside 0 to 20: set to 0"},
    {"SkillAboveTheRange", "Skill Level value 25", "info string Skill Level 25 is outside 0 to 20: set to 20"},
    {"SkillInRange", "skill level value 0", ""},
    {"LimitStrengthSaysNothing", "UCI_LimitStrength value true", ""},
};

class StrengthOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(StrengthOption, ClampedWithAnInfoLine) {
  const OptionCase& c = GetParam();
  EngineProcess engine;
  start(engine);
  engine.send(std::string("setoption name ") + c.setoption);
  engine.send("isready");
  std::vector<std::string> lines = engine.read_until("readyok");
  ASSERT_FALSE(lines.empty());
  lines.pop_back();
  if (*c.info)
    EXPECT_EQ(lines, std::vector<std::string>{c.info});
  else
    EXPECT_TRUE(lines.empty()) << lines.front();
}

INSTANTIATE_TEST_SUITE_P(Shell, StrengthOption, ::testing::ValuesIn(option_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same level, however its options arrived: the play depends on the values alone.
TEST(StrengthLevel, OptionsInAnyOrderGiveTheSamePlay) {
  const std::vector<std::vector<std::string>> orders = {
      {"UCI_LimitStrength value true", "UCI_Elo value 1683"},
      {"UCI_Elo value 1683", "UCI_LimitStrength value true"},
      // UCI_LimitStrength decides: the Skill Level is ignored.
      {"Skill Level value 0", "UCI_Elo value 1683", "UCI_LimitStrength value true"},
      // Skill Level 5 stands for 1683 on the same scale.
      {"UCI_Elo value 2500", "Skill Level value 5"},
      // A level plays with the evaluation its table was measured with, the classical one.
      {"Use NNUE value true", "UCI_LimitStrength value true", "UCI_Elo value 1683"},
  };
  std::vector<Answer> answers;
  for (const auto& options : orders) {
    EngineProcess engine;
    start(engine);
    set_options(engine, options);
    engine.send("setoption name LevelSeed value 5");
    answers.push_back(search_new_game(engine, ITALIAN, LEVEL_GO));
  }
  for (size_t i = 1; i < answers.size(); ++i) EXPECT_EQ(answers[i], answers[0]) << "order " << i;
  // And it is a level: full strength on the same clock searches far more.
  EngineProcess full;
  start(full);
  EXPECT_GT(search_new_game(full, ITALIAN, LEVEL_GO).nodes, 10 * answers[0].nodes);
}

// The first hundred positions of the tactical test set, as position commands.
std::vector<std::string> test_positions() {
  std::ifstream in(std::string(QUARNEL_DATA_DIR) + "/wac.epd");
  std::vector<std::string> positions;
  std::string line;
  while (positions.size() < 100 && std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string placement, side, castling, ep;
    fields >> placement >> side >> castling >> ep;
    positions.push_back("position fen " + placement + " " + side + " " + castling + " " + ep + " 0 1");
  }
  return positions;
}

std::vector<Answer> play_positions(const std::vector<std::string>& positions, const std::vector<std::string>& options) {
  EngineProcess engine;
  start(engine);
  set_options(engine, options);
  std::vector<Answer> answers;
  for (const std::string& position : positions) answers.push_back(search_new_game(engine, position, LEVEL_GO));
  return answers;
}

// The level is what the engine searches: neither other programs taking the processors nor
// more threads of its own change a move or a node count.
TEST(StrengthLevel, SameMovesAloneLoadedAndOnFourThreads) {
  const std::vector<std::string> positions = test_positions();
  ASSERT_EQ(positions.size(), 100u);
  const std::vector<Answer> alone = play_positions(positions, LEVEL_2000);

  // Loaded: a full-strength analysis on every processor, and the level in as many engines
  // at once as there are processors (two at least, four at most).
  const int processors = io::usable_processors();
  EngineProcess analysis;
  start(analysis);
  analysis.send("setoption name Threads value " + std::to_string(std::clamp(processors, 1, 16)));
  analysis.send(ITALIAN);
  analysis.send("go infinite");
  const int copies = std::clamp(processors, 2, 4);
  std::vector<std::vector<Answer>> loaded(copies);
  std::vector<std::thread> runs;
  for (int i = 0; i < copies; ++i)
    runs.emplace_back([&, i] { loaded[i] = play_positions(positions, LEVEL_2000); });
  for (std::thread& t : runs) t.join();
  analysis.send("stop");
  EXPECT_FALSE(analysis.read_until_prefix("bestmove").empty());

  std::vector<std::string> four_threads = LEVEL_2000;
  four_threads.push_back("Threads value 4");
  const std::vector<Answer> threaded = play_positions(positions, four_threads);

  for (size_t i = 0; i < positions.size(); ++i) {
    ASSERT_FALSE(alone[i].move.empty()) << positions[i];
    for (int c = 0; c < copies; ++c) EXPECT_EQ(loaded[c][i], alone[i]) << "loaded, " << positions[i];
    EXPECT_EQ(threaded[i], alone[i]) << "Threads 4, " << positions[i];
  }
}

// go infinite and UCI_AnalyseMode search at full strength whatever the level.
TEST(StrengthLevel, AnalysisIsNeverWeakened) {
  EngineProcess engine;
  start(engine);
  set_options(engine, {"UCI_LimitStrength value true", "UCI_Elo value 1320"});
  const long long budget = search_new_game(engine, ITALIAN, LEVEL_GO).nodes;
  ASSERT_GT(budget, 0);

  engine.send("go infinite");
  bool beyond = false;
  while (auto line = engine.read_line(60s))
    if (starts_with(*line, "info") && info_value(*line, "nodes") > 100 * budget) {
      beyond = true;
      break;
    }
  EXPECT_TRUE(beyond) << "go infinite stopped at the level's budget";
  engine.send("stop");
  ASSERT_FALSE(engine.read_until_prefix("bestmove").empty());

  // A depth the level's budget never reaches is reached with UCI_AnalyseMode.
  const std::string deep = "go depth 9";
  EXPECT_LT(search(engine, ITALIAN, deep).nodes, 10 * budget);
  engine.send("setoption name UCI_AnalyseMode value true");
  engine.send(ITALIAN);
  engine.send(deep);
  long long deepest = 0;
  for (const std::string& line : engine.read_until_prefix("bestmove"))
    if (starts_with(line, "info multipv")) deepest = std::max(deepest, info_value(line, "depth"));
  EXPECT_EQ(deepest, 9);
}

// On a clock of more than a minute a level takes its time, and plays the move it plays on a
// short clock, to the node.
TEST(StrengthLevel, LongClockSlowsTheAnswerNotTheMove) {
  EngineProcess engine;
  start(engine);
  set_options(engine, LEVEL_2000);
  const Answer quick = search_new_game(engine, ITALIAN, "go wtime 10000 btime 10000");
  const auto begin = Clock::now();
  const Answer paced = search_new_game(engine, ITALIAN, "go wtime 300000 btime 300000 winc 300 binc 300");
  EXPECT_GE(Clock::now() - begin, 300ms);
  EXPECT_EQ(paced, quick);
}

// A game of the weakest level, as White with a queen or a rook, against the engine at full
// strength defending a bare king; true when White mates within 50 moves.
bool mates_within_fifty_moves(EngineProcess& attacker, EngineProcess& defender, const std::string& fen) {
  attacker.send("ucinewgame");
  defender.send("ucinewgame");
  std::string moves;
  std::map<uint64_t, int> seen;
  board::Position& p = test::scratch_position();
  for (int ply = 0; ply < 100; ++ply) {
    const std::string position = "position fen " + fen + (moves.empty() ? "" : " moves" + moves);
    const Answer a = ply % 2 == 0 ? search(attacker, position, "go wtime 30000 btime 30000")
                                  : search(defender, position, "go nodes 5000");
    if (a.move.empty() || a.move == "0000") return false;
    moves += " " + a.move;
    test_support::set_game(p, fen + " moves" + moves);
    if (board::legal_moves(p).empty()) return board::in_check(p);  // mate, or stalemate
    if (++seen[p.state->key] == 3) return false;  // a draw by repetition
  }
  return false;
}

// A random legal start: kings apart, White (to move) with a queen or a rook, the bare king
// not in check.
std::string random_start(std::mt19937& random, char piece) {
  board::Position& p = test::scratch_position();
  for (;;) {
    int squares[3];
    for (int& s : squares) s = int(random() % 64);
    const int wk = squares[0], bk = squares[1], wp = squares[2];
    if (wk == bk || wk == wp || bk == wp) continue;
    if (std::abs(wk % 8 - bk % 8) <= 1 && std::abs(wk / 8 - bk / 8) <= 1) continue;
    std::string rows[8];
    for (int rank = 7; rank >= 0; --rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        const int s = rank * 8 + file;
        const char c = s == wk ? 'K' : s == bk ? 'k' : s == wp ? piece : 0;
        if (!c) {
          ++empty;
          continue;
        }
        if (empty) rows[7 - rank] += char('0' + empty), empty = 0;
        rows[7 - rank] += c;
      }
      if (empty) rows[7 - rank] += char('0' + empty);
    }
    std::string placement = rows[0];
    for (int r = 1; r < 8; ++r) placement += "/" + rows[r];
    // With Black to move the bare king must not be in check: else White could take it.
    test_support::set_game(p, placement + " b - - 0 1");
    board::legal_moves(p);  // the attack fields in_check reads
    if (board::in_check(p)) continue;
    return placement + " w - - 0 1";
  }
}

TEST(StrengthLevel, WeakestLevelMatesABareKing) {
  EngineProcess attacker, defender;
  start(attacker);
  start(defender);
  set_options(attacker, {"UCI_LimitStrength value true", "UCI_Elo value 1320"});
  std::mt19937 random(29);
  int mated = 0;
  std::vector<std::string> failed;
  for (const char piece : {'Q', 'R'})
    for (int game = 0; game < 10; ++game) {
      const std::string fen = random_start(random, piece);
      if (mates_within_fifty_moves(attacker, defender, fen))
        ++mated;
      else
        failed.push_back(fen);
    }
  EXPECT_GE(mated, 19) << "not mated from: " << ::testing::PrintToString(failed);
}

}  // namespace
