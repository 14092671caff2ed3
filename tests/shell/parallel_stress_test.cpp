// The parallel search under a controller that never lets it settle: thousands of short
// searches on 2 to 8 threads, ended by short movetimes, by the clock, by a small depth, by
// stop or ucinewgame at random moments, with isready during and between searches and the
// thread count and the MultiPV lines changing between them.  Every search must answer (a hang of the helpers
// shows as a missing bestmove), every bestmove must be legal, and every line must be whole:
// the principal-variation lines come from whichever thread finds a new best root move,
// while the main thread prints the others.
//
// QUARNEL_PARALLEL_STRESS_SEARCHES sets the number of searches, QUARNEL_PARALLEL_STRESS_SEED
// the random seed (printed, so that a failing run can be repeated).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/engine_process.h"

namespace {

using namespace std::chrono_literals;
using test_support::EngineProcess;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int DEFAULT_SEARCHES = 500;  // the instrumented engine is many times slower
#else
constexpr int DEFAULT_SEARCHES = 2000;
#endif

// A missing answer within this time is a hang, not slowness.
constexpr auto ANSWER_TIMEOUT = 30s;

const char* const positions[] = {
    "position startpos",
    "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
    "position fen r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11",
    "position fen r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13",
    "position fen r4rk1/3np1bp/pq1p2p1/2pP3n/6P1/2N1Bp2/PPQ1BPP1/R4RK1 w - - 0 16",
    "position fen 4rk1r/1b2pNbp/pq2Bn1p/1ppP4/P1p2Q2/2N4P/1P3PP1/R3K2R w KQ - 8 21",
    "position fen 2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28",
    "position fen 6k1/1p3pp1/p2p4/3P1P2/P1Bpn3/1P2q3/2P4P/5Q1K b - - 0 33",
    "position fen 3rr1k1/p4pbp/2bN1p2/8/2B3P1/2P3Bn/P2N4/3R1K2 b - - 1 38",
    "position fen r2rb1k1/pp1q1p1p/2n1p1p1/2bp4/5P2/PP1BPR1Q/1BPN2PP/R5K1 w - - 0 1",  // mate in 4
    "position fen 8/2P5/8/8/8/8/5kp1/7K w - - 0 1",  // in check, a promotion
    "position fen 4k3/8/8/8/8/8/4q3/4K3 w - - 0 1",  // in check, one move
    "position fen 8/8/8/8/8/5k2/8/5K1q w - - 0 1",   // mated
    "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",   // stalemate
    "position fen 8/8/1k6/8/2PK4/8/8/8 w - - 0 1",   // pawn ending
};

int setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The lines a search prints; two lines run together or one cut short match none of them.
bool search_line_well_formed(const std::string& line) {
  static const std::regex shapes(
      "readyok|info depth \\d+|info time \\d+ nodes \\d+ nps \\d+( tbhits \\d+)? hashfull \\d+|"
      "info currmove [a-h][1-8][a-h][1-8][qrbn]? currmovenumber \\d+|"
      "bestmove ([a-h][1-8][a-h][1-8][qrbn]?( ponder [a-h][1-8][a-h][1-8][qrbn]?)?|0000)|"
      "info multipv \\d+ time \\d+ nodes \\d+ nps \\d+( tbhits \\d+)? hashfull \\d+ score (cp|mate) "
      "-?\\d+"
      "( upperbound| lowerbound)? depth \\d+ seldepth \\d+ pv [a-h][1-8][a-h][1-8][qrbn]?"
      "( [a-h][1-8][a-h][1-8][qrbn]?)*");
  return std::regex_match(line, shapes);
}

class StressSession {
 public:
  explicit StressSession(EngineProcess& engine) : engine_(engine) {}

  // The next line of a search (checked for its shape); a readyok still owed to an earlier
  // isready is taken in passing.
  std::optional<std::string> line() {
    std::optional<std::string> l = read();
    while (l && *l == "readyok" && readyok_owed_ > 0) {
      --readyok_owed_;
      l = read();
    }
    return l;
  }
  void isready() {
    engine_.send("isready");
    ++readyok_owed_;
  }
  // Waits for every readyok owed: the engine has read all that was sent.
  bool settle() {
    while (readyok_owed_ > 0) {
      const auto l = read();
      if (!l) return false;
      if (*l == "readyok") --readyok_owed_;
    }
    return true;
  }
  // The move of the next bestmove line; nothing on a timeout or the end of the output.
  std::optional<std::string> bestmove() {
    while (auto l = line()) {
      if (!starts_with(*l, "bestmove ")) continue;
      const size_t end = l->find(' ', 9);
      return l->substr(9, end == std::string::npos ? std::string::npos : end - 9);
    }
    return std::nullopt;
  }
  // From now on every line is a search's.
  void check_lines() { checking_ = true; }
  std::set<std::string> legal_moves(const std::string& position) {
    engine_.send(position);
    engine_.send("go perft 1");
    std::set<std::string> moves;
    while (auto l = engine_.read_line(ANSWER_TIMEOUT)) {
      if (starts_with(*l, "Nodes searched")) break;
      const size_t colon = l->find(':');
      if (colon != std::string::npos) moves.insert(l->substr(0, colon));
    }
    return moves;
  }

 private:
  // The engine's next line, checked for its shape once the searches have begun.
  std::optional<std::string> read() {
    auto l = engine_.read_line(ANSWER_TIMEOUT);
    if (l && checking_) {
      EXPECT_TRUE(search_line_well_formed(*l)) << "malformed line: " << *l;
    }
    return l;
  }

  EngineProcess& engine_;
  int readyok_owed_ = 0;
  bool checking_ = false;  // the start-up banner comes before the first search
};

TEST(ParallelStress, ShortSearchesWithRandomStopsAlwaysAnswerWithALegalMove) {
  const int searches = setting("QUARNEL_PARALLEL_STRESS_SEARCHES", DEFAULT_SEARCHES);
  const unsigned seed =
      unsigned(setting("QUARNEL_PARALLEL_STRESS_SEED", int(std::random_device{}())));
  std::printf("QUARNEL_PARALLEL_STRESS_SEED=%u, %d searches\n", seed, searches);
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return int(random() % 100) < percent; };
  auto between = [&](int low, int high) { return low + int(random() % unsigned(high - low + 1)); };

  EngineProcess engine;
  StressSession session(engine);
  session.isready();
  ASSERT_TRUE(session.settle());
  std::map<std::string, std::set<std::string>> legal;
  for (const char* p : positions) legal[p] = session.legal_moves(p);
  session.check_lines();

  int threads = 0;
  for (int i = 0; i < searches; ++i) {
    if (i % 16 == 0) {
      threads = between(2, 8);
      engine.send("setoption name Threads value " + std::to_string(threads));
      engine.send("setoption name MultiPV value " + std::to_string(chance(50) ? 1 : between(2, 4)));
    }
    if (chance(10)) engine.send("ucinewgame");
    if (chance(20)) session.isready();
    const std::string position = positions[random() % std::size(positions)];
    engine.send(position);

    const int mode = between(0, 5);
    switch (mode) {
      case 0:
        engine.send("go movetime " + std::to_string(between(1, 30)));
        break;
      case 1:
        engine.send("go depth " + std::to_string(between(1, 9)));
        break;
      case 2:
        engine.send("go wtime " + std::to_string(between(50, 1500)) + " btime " +
                    std::to_string(between(50, 1500)));
        break;
      default:
        engine.send("go infinite");
        break;
    }
    if (mode >= 3) {
      std::this_thread::sleep_for(std::chrono::microseconds(between(0, 30000)));
      if (chance(30)) session.isready();
      if (mode == 5) std::this_thread::sleep_for(std::chrono::microseconds(between(0, 10000)));
      engine.send(mode == 4 ? "ucinewgame" : "stop");
      if (mode == 4) engine.send("stop");  // an infinite search that ucinewgame missed
    }

    const std::optional<std::string> move = session.bestmove();
    ASSERT_TRUE(move) << "no answer: search " << i << " on " << threads << " threads, mode " << mode
                      << ", " << position;
    const std::set<std::string>& moves = legal[position];
    if (moves.empty())
      EXPECT_EQ(*move, "0000") << position;
    else
      EXPECT_TRUE(moves.count(*move)) << *move << " in " << position << ", search " << i;
    if (mode == 4 || chance(10)) {
      session.isready();
      ASSERT_TRUE(session.settle()) << "no readyok after search " << i;
    }
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
