// quarnel-datagen run as a program: the same seed gives the same file whatever the number
// of workers, a run killed in the middle leaves whole games and a resumed run ends with the
// file an unbroken run writes, the tablebases end games where they know the position, and
// what it cannot run is refused with a reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../board/test_fen.h"
#include "board/make_move.h"
#include "../nnue/random_network.h"
#include "nnue/network_file.h"
#include "nnue/training/game_record.h"
#include "tablebase/probe.h"
#include "tablebase/totalbase_registry.h"

#if defined(QUARNEL_DATAGEN) && defined(QUARNEL_TBGEN)

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A directory of its own for each test, removed afterwards.
class Datagen : public ::testing::Test {
 protected:
  void SetUp() override {
    test_fen::init_board_once();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info->name();  // "NameTheirReason/NoOutput" for a case of a table
    std::replace(name.begin(), name.end(), '/', '-');
    dir_ = fs::temp_directory_path() / ("quarnel-datagen-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Starts a program with the arguments, its output and errors into the log.
  pid_t start(const char* program, const std::vector<std::string>& args) const {
    const std::string log = path("log");
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::FILE* out = std::fopen(log.c_str(), "a");
      if (out) ::dup2(::fileno(out), 1), ::dup2(::fileno(out), 2);
      std::vector<char*> argv{const_cast<char*>(program)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program, argv.data());
      _exit(127);
    }
    return pid;
  }
  // Its exit status (128 + signal when a signal ended it); -1 after a timeout, when it is
  // killed.
  static int wait_for(pid_t pid, std::chrono::seconds timeout = 300s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  int run(const char* program, const std::vector<std::string>& args) const { return wait_for(start(program, args)); }
  std::string log() const {
    std::ifstream in(path("log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FileContents {
  std::vector<training::Game> games;
  uint64_t positions = 0;
  uint64_t whole_bytes = 0;  // of the header and the whole games
  std::string error;
  bool cut_short = false;
};

// Every game of the file, read and checked move by move.
FileContents read_games(const std::string& path) {
  FileContents c;
  training::GameReader reader;
  if (!reader.open(path, c.error)) return c;
  for (training::Game g; reader.next(g, c.error);) {
    c.positions += g.moves.size();
    c.games.push_back(g);
  }
  c.whole_bytes = reader.offset();
  c.cut_short = reader.cut_short();
  return c;
}

std::vector<std::string> generator_args(const std::string& out, int positions, int nodes, int threads, int seed) {
  return {"--out", out, "--positions", std::to_string(positions), "--nodes", std::to_string(nodes),
          "--threads", std::to_string(threads), "--seed", std::to_string(seed), "--quiet"};
}

TEST_F(Datagen, TheSeedAloneMakesTheFile) {
  const std::string one = path("one"), two = path("two"), other = path("other");
  ASSERT_EQ(run(QUARNEL_DATAGEN, generator_args(one, 600, 200, 1, 7)), 0) << log();
  ASSERT_EQ(run(QUARNEL_DATAGEN, generator_args(two, 600, 200, 3, 7)), 0) << log();
  ASSERT_EQ(run(QUARNEL_DATAGEN, generator_args(other, 600, 200, 2, 8)), 0) << log();
  EXPECT_EQ(bytes_of(one), bytes_of(two));
  EXPECT_NE(bytes_of(one), bytes_of(other));

  // Whole games up to the first that reaches the target, every move legal.
  const FileContents c = read_games(one);
  ASSERT_EQ(c.error, "");
  ASSERT_GT(c.games.size(), 1u);
  EXPECT_GE(c.positions, 600u);
  EXPECT_LT(c.positions - c.games.back().moves.size(), 600u);
  // The random opening moves give every game a start of its own.
  for (size_t i = 1; i < c.games.size(); ++i)
    EXPECT_NE(std::memcmp(c.games[i].start.bytes, c.games[0].start.bytes, 32), 0) << i;

  ASSERT_EQ(run(QUARNEL_DATAGEN, {"--check", one}), 0) << log();
  EXPECT_NE(log().find(std::to_string(c.games.size()) + " games, " + std::to_string(c.positions) + " positions"),
            std::string::npos)
      << log();
}

// The processes the generator has started.
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; in >> child;) children.push_back(child);
  return children;
}

bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state = "X";
  stat >> pid_text >> name >> state;
  return !stat || state == "Z" || state == "X";
}

TEST_F(Datagen, AKilledRunLeavesWholeGamesAndAResumedRunEndsWithTheSameFile) {
  const std::string unbroken = path("unbroken"), killed = path("killed");
  ASSERT_EQ(run(QUARNEL_DATAGEN, generator_args(unbroken, 3000, 1000, 2, 3)), 0) << log();

  // Killed, as an operator or the machine would, once it has written a game or two.
  const pid_t pid = start(QUARNEL_DATAGEN, generator_args(killed, 1000000, 1000, 2, 3));
  std::vector<pid_t> workers;
  for (auto deadline = std::chrono::steady_clock::now() + 120s;
       (!fs::exists(killed) || fs::file_size(killed) < 600) && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(2ms);
  workers = children_of(pid);
  ::kill(pid, SIGKILL);
  ASSERT_EQ(wait_for(pid), 128 + SIGKILL);
  EXPECT_EQ(workers.size(), 2u);
  for (const pid_t w : workers) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!gone(w) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(gone(w)) << "worker " << w << " outlived the generator";
  }

  // What it left reads back as whole games (and at most the start of one more, had the kill
  // come in the middle of a write): the start of the unbroken run's file.
  FileContents left = read_games(killed);
  EXPECT_TRUE(left.error.empty() || left.cut_short) << left.error;
  ASSERT_GE(left.games.size(), 1u);
  const std::string left_bytes = bytes_of(killed);
  ASSERT_LT(left_bytes.size(), bytes_of(unbroken).size());
  EXPECT_EQ(left_bytes, bytes_of(unbroken).substr(0, left_bytes.size()));

  // Part of a game at the end is cut off, and the resumed run (with other workers) goes on
  // from the games before it.
  fs::resize_file(killed, left.whole_bytes - 5);
  ASSERT_EQ(run(QUARNEL_DATAGEN, generator_args(killed, 3000, 1000, 3, 3)), 0) << log();
  EXPECT_EQ(bytes_of(killed), bytes_of(unbroken));
  EXPECT_NE(log().find("cut back to its " + std::to_string(left.games.size() - 1) + " whole games"), std::string::npos)
      << log();

  // A file that holds its target is left as it is.
  ASSERT_EQ(run(QUARNEL_DATAGEN, generator_args(killed, 2000, 1000, 1, 3)), 0) << log();
  EXPECT_EQ(bytes_of(killed), bytes_of(unbroken));
}

// The men of a position the tablebases may know: no castling rights, at most three men.
bool tables_know(const board::Position& p) { return p.state->castling == 0 && board::tablebase_men(p) <= 3; }

// --eval-file: the games are played with the network of the file, so that a later generation
// learns from the games of the one before; they differ from the classical evaluation's.
TEST_F(Datagen, PlaysWithTheNetworkOfTheFile) {
  const std::string net = path("net.nnue"), classical = path("classical"), learned = path("learned");
  std::string why;
  ASSERT_TRUE(nnue::write_network(*nnue_test::material_network(3), net, why)) << why;
  ASSERT_EQ(run(QUARNEL_DATAGEN, generator_args(classical, 400, 200, 1, 5)), 0) << log();
  std::vector<std::string> args = generator_args(learned, 400, 200, 1, 5);
  args.insert(args.end(), {"--eval-file", net});
  ASSERT_EQ(run(QUARNEL_DATAGEN, args), 0) << log();
  const FileContents c = read_games(learned);
  EXPECT_EQ(c.error, "");
  EXPECT_GE(c.positions, 400u);
  EXPECT_NE(bytes_of(classical), bytes_of(learned));
}

TEST_F(Datagen, TablebasesEndTheGamesWhereTheyKnowThePosition) {
  const std::string tables = path("tables"), openings = path("krkp.epd"), out = path("games");
  ASSERT_EQ(run(QUARNEL_TBGEN, {"--men", "3", "--totalbase-dir", tables, "--no-triplebase", "--quiet"}), 0) << log();
  // A rook against a pawn that needs watching: most games end when one side takes.
  std::ofstream(openings) << "8/8/1k6/8/8/8/4p3/K6R w - - 0 1 ; a comment\n";
  std::vector<std::string> args = generator_args(out, 300, 500, 2, 5);
  for (const char* a : {"--openings", openings.c_str(), "--random-plies", "2", "--tb-dir", tables.c_str()})
    args.push_back(a);
  ASSERT_EQ(run(QUARNEL_DATAGEN, args), 0) << log();

  tablebase::init_tablebases();
  tablebase::register_totalbase_directories(tables);
  const FileContents c = read_games(out);
  ASSERT_EQ(c.error, "");
  int settled = 0;
  for (const training::Game& g : c.games) {
    test_fen::TestPosition p;
    std::string error;
    ASSERT_TRUE(training::unpack_position(g.start, *p, error)) << error;
    for (const training::RecordedMove& m : g.moves) {
      ASSERT_FALSE(tables_know(*p)) << "a game went on in a position the tables know";
      board::make_move_uncounted(*p, m.move);
    }
    if (!tables_know(*p)) continue;
    ++settled;
    int value = 0;
    ASSERT_TRUE(tablebase::probe_totalbase_ep(*p, value));
    const bool white = p->white_to_move;
    const training::GameResult by_tables = value == tablebase::DRAW_VALUE                  ? training::GameResult::DRAW
                                           : (value == tablebase::WIN_VALUE) == white ? training::GameResult::WHITE_WINS
                                                                                      : training::GameResult::BLACK_WINS;
    EXPECT_EQ(int(g.result), int(by_tables));
  }
  EXPECT_GE(settled, int(c.games.size()) / 2) << "of " << c.games.size() << " games";
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // OUT, EPD and NOTGAMES stand for files of the test
  int status;
  const char* message;
};

const Refusal REFUSALS[] = {
    {"NoOutput", {"--positions", "10"}, 2, "--out FILE is needed"},
    {"NoTarget", {"--out", "OUT"}, 2, "--positions N is needed"},
    {"NotANumber", {"--out", "OUT", "--positions", "10k"}, 2, "--positions takes a whole number"},
    {"NegativeNodes", {"--out", "OUT", "--positions", "10", "--nodes", "-5"}, 2, "--nodes takes a whole number"},
    {"UnknownArgument", {"--out", "OUT", "--positions", "10", "--fast"}, 2, "unknown argument --fast"},
    {"BadOpening", {"--out", "OUT", "--positions", "10", "--openings", "EPD"}, 1, "line 2: not a position"},
    {"NotAGameFile", {"--out", "NOTGAMES", "--positions", "10"}, 1, "not a game file"},
    {"NoTablebases", {"--out", "OUT", "--positions", "10", "--tb-dir", "EPD"}, 1, "no TotalBase found"},
    {"CheckingAnotherFile", {"--check", "NOTGAMES"}, 1, "not a game file"},
    {"NoNetwork", {"--out", "OUT", "--positions", "10", "--eval-file", "EPD"}, 1, "--eval-file"},
};

class DatagenRefusals : public Datagen, public ::testing::WithParamInterface<Refusal> {};

TEST_P(DatagenRefusals, NameTheirReason) {
  const Refusal& c = GetParam();
  std::ofstream(path("openings.epd")) << test_fen::START_FEN << "\nrnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w\n";
  const std::string text = "not the training data's games\n";
  std::ofstream(path("notes.txt")) << text;
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "OUT" ? path("games") : a == "EPD" ? path("openings.epd") : a == "NOTGAMES" ? path("notes.txt") : a);
  EXPECT_EQ(run(QUARNEL_DATAGEN, args), c.status) << log();
  EXPECT_NE(log().find(c.message), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(path("games")));
  EXPECT_EQ(bytes_of(path("notes.txt")), text);
}

INSTANTIATE_TEST_SUITE_P(Datagen, DatagenRefusals, ::testing::ValuesIn(REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif
