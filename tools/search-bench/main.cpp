// search-bench: speed of the search on one thread over the sixteen benchmark positions.
//
//   search-bench [depth] [--ebf] [--ethereal PATH]
//
// Searches each position to a fixed depth (in plies, the depth of the engine's "info depth"
// lines; default 12) with fresh tables and reports nodes, time and nodes per second per
// position and in total.  --ebf also prints the effective branching factor: the time to
// finish iteration d + 1 over the time to finish iteration d, for d = 10 ... 13 (so the
// depths 10 to 14), averaged over the positions; the search then runs to at least 14 plies.
// --ethereal runs that engine over UCI with "go movetime 1000" on the same positions in the
// same run and prints its nodes per second and the ratio.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/history.h"
#include "board/tables.h"
#include "eval/init.h"
#include "eval/pawn_hash.h"
#include "search/fixed_depth.h"
#include "search/tt.h"
#include "shell/main_position.h"
#include "shell/position_command.h"

namespace {

const char* const BENCH_FENS[16] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkb1r/pppp1ppp/4pn2/8/2PP4/2N5/PP2PPPP/R1BQKBNR b KQkq - 1 3",
    "rnbqkb1r/pp2pppp/1n1p4/8/2PP4/8/PP3PPP/RNBQKBNR w KQkq - 0 6",
    "r1bq1rk1/pppp1ppp/5n2/4n3/2P5/1PN3P1/P2PPKBP/R1BQ3R b - - 0 8",
    "r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11",
    "r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13",
    "r4rk1/3np1bp/pq1p2p1/2pP3n/6P1/2N1Bp2/PPQ1BPP1/R4RK1 w - - 0 16",
    "rnb2r2/p1p2pk1/1p1pqn1p/P7/Q1PPp1pP/2P3P1/4PPB1/1RB1K1NR b K - 3 18",
    "4rk1r/1b2pNbp/pq2Bn1p/1ppP4/P1p2Q2/2N4P/1P3PP1/R3K2R w KQ - 8 21",
    "r3r1k1/2p1np1p/1p2p1pB/p1q1P3/P1P1Q3/3R3P/1P3PP1/5RK1 b - - 2 23",
    "r2q1r1k/6np/1p1p1pp1/pNpPn3/P1P1P1P1/1PB1Q2P/5R2/5R1K w - - 0 26",
    "2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28",
    "r1br2k1/pp4p1/4p1Bp/4P3/2Rp3N/4n1P1/PP2P2P/R5K1 w - - 8 31",
    "6k1/1p3pp1/p2p4/3P1P2/P1Bpn3/1P2q3/2P4P/5Q1K b - - 0 33",
    "4q3/r4pkp/1p1P4/2n1P1p1/2Q2b2/7P/2R1B1P1/5R1K w - - 0 36",
    "3rr1k1/p4pbp/2bN1p2/8/2B3P1/2P3Bn/P2N4/3R1K2 b - - 1 38",
};

using Clock = std::chrono::steady_clock;

struct IterationTimes {
  Clock::time_point start;
  double seconds[128] = {};
};

void record_iteration(int plies, void* context) {
  auto* times = static_cast<IterationTimes*>(context);
  if (plies < 128) times->seconds[plies] = std::chrono::duration<double>(Clock::now() - times->start).count();
}

// A UCI engine on the other end of two pipes.
struct UciEngine {
  pid_t pid = -1;
  FILE* to = nullptr;
  FILE* from = nullptr;

  bool start(const char* path) {
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to = fdopen(in[1], "w");
    from = fdopen(out[0], "r");
    return to && from;
  }
  void send(const std::string& line) {
    std::fprintf(to, "%s\n", line.c_str());
    std::fflush(to);
  }
  // Reads lines until one starts with `prefix` and returns it (empty at end of input).
  // Along the way keeps the nodes and the time (ms) of the last "info" line that has both:
  // the engine reports them at the end of each iteration, not at the stop.
  std::string wait_for(const char* prefix, long long* nodes = nullptr, long long* ms = nullptr) {
    char line[4096];
    while (std::fgets(line, sizeof line, from)) {
      const char* n = std::strstr(line, " nodes ");
      const char* t = std::strstr(line, " time ");
      if (nodes && ms && n && t) {
        *nodes = std::atoll(n + 7);
        *ms = std::atoll(t + 6);
      }
      if (std::strncmp(line, prefix, std::strlen(prefix)) == 0) return line;
    }
    return {};
  }
  void stop() {
    if (!to) return;
    send("quit");
    std::fclose(to);
    std::fclose(from);
    waitpid(pid, nullptr, 0);
  }
};

// Nodes per second of the other engine over the positions, one second each.
double other_engine_nps(const char* path) {
  UciEngine engine;
  if (!engine.start(path)) return 0;
  engine.send("uci");
  engine.wait_for("uciok");
  engine.send("setoption name Threads value 1");
  engine.send("isready");
  engine.wait_for("readyok");
  long long total_nodes = 0, total_ms = 0;
  for (int i = 0; i < 16; ++i) {
    engine.send("ucinewgame");
    engine.send(std::string("position fen ") + BENCH_FENS[i]);
    engine.send("isready");
    engine.wait_for("readyok");
    long long nodes = 0, ms = 0;
    engine.send("go movetime 1000");
    engine.wait_for("bestmove", &nodes, &ms);
    std::printf("  other engine position %2d: %10lld nodes %6lld ms %9.0f nps (its last iteration)\n", i + 1, nodes,
                ms, ms ? nodes * 1000.0 / ms : 0.0);
    total_nodes += nodes;
    total_ms += ms;
  }
  engine.stop();
  return total_ms ? total_nodes * 1000.0 / total_ms : 0;
}

void init_engine() {
  shell::init_main_position();
  eval::set_pawn_hash_size(32);
  search::tt_resize(32);
  board::reset_history();
  board::init_capture_scores();
  board::init_board_tables();
  eval::init_evaluation();
}

}  // namespace

int main(int argc, char** argv) {
  int depth = 12;
  bool ebf = false;
  const char* ethereal = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--ebf")) ebf = true;
    else if (!std::strcmp(argv[i], "--ethereal") && i + 1 < argc) ethereal = argv[++i];
    else depth = std::atoi(argv[i]);
  }
  if (ebf && depth < 14) depth = 14;

  init_engine();
  board::Position& p = shell::main_position;
  uint64_t total_nodes = 0;
  double total_seconds = 0;
  double ratio_sum[16] = {};
  int ratio_count = 0;
  std::vector<double> per_depth_ratio[4];
  for (int i = 0; i < 16; ++i) {
    shell::new_game(p);
    shell::read_fen(p, BENCH_FENS[i]);
    IterationTimes times;
    times.start = Clock::now();
    const search::FixedDepthResult r = search::search_fixed_depth(p, depth, true, record_iteration, &times);
    const double seconds = std::chrono::duration<double>(Clock::now() - times.start).count();
    std::printf("position %2d: %11llu nodes %8.0f ms %9.0f nps  score %6d  depth %d", i + 1,
                static_cast<unsigned long long>(r.nodes), seconds * 1000, r.nodes / seconds, r.score, r.depth / 2);
    if (ebf) {
      double product = 1;
      for (int d = 10; d < 14; ++d) {
        const double ratio = times.seconds[d + 1] / std::max(times.seconds[d], 1e-6);
        per_depth_ratio[d - 10].push_back(ratio);
        product *= ratio;
      }
      ratio_sum[i] = std::pow(product, 0.25);
      ++ratio_count;
      std::printf("  branching %.2f", ratio_sum[i]);
    }
    std::printf("\n");
    total_nodes += r.nodes;
    total_seconds += seconds;
  }
  std::printf("total: %llu nodes %.0f ms %.0f nps (depth %d, one thread)\n",
              static_cast<unsigned long long>(total_nodes), total_seconds * 1000, total_nodes / total_seconds, depth);
  if (ebf) {
    for (int d = 0; d < 4; ++d) {
      double sum = 0;
      for (double r : per_depth_ratio[d]) sum += r;
      std::printf("branching factor t(%d)/t(%d): %.2f (mean over the positions)\n", d + 11, d + 10,
                  sum / per_depth_ratio[d].size());
    }
    double sum = 0;
    for (int i = 0; i < ratio_count; ++i) sum += ratio_sum[i];
    std::printf("effective branching factor, depths 10 to 14: %.2f\n", sum / ratio_count);
  }
  if (ethereal) {
    const double ours = total_nodes / total_seconds;
    const double theirs = other_engine_nps(ethereal);
    std::printf("other engine: %.0f nps; ratio ours / theirs: %.2f\n", theirs, theirs > 0 ? ours / theirs : 0.0);
  }
  return 0;
}
