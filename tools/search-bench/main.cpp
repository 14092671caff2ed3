// search-bench: speed of the search on one thread over the sixteen benchmark positions.
//
//   search-bench [depth] [--ebf] [--ethereal PATH] [--multipv N,N,...] [--network FILE|none]
//
// Searches each position to a fixed depth (in plies, the depth of the engine's "info depth"
// lines; default 12) with fresh tables and reports nodes, time and nodes per second per
// position and in total: first with the classical evaluation, then with Use NNUE on (the
// embedded network, or the network file given; none: the classical pass alone), and the
// ratio of the two speeds, measured in the same run, with how the accumulators were found.  --ebf also prints the effective branching factor: the time to
// finish iteration d + 1 over the time to finish iteration d, for d = 10 ... 13 (so the
// depths 10 to 14), averaged over the positions; the search then runs to at least 14 plies.
// --ethereal runs that engine over UCI with "go movetime 1000" on the same positions in the
// same run and prints its nodes per second and the ratio.  --multipv measures what more
// lines cost instead: the positions are searched to the depth with each MultiPV value in turn
// (fresh tables each time), and the time and nodes to depth are reported for each value as
// ratios to the first value (the total's ratio, and the geometric mean of the positions').
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nnue/accumulator_stack.h"
#include "nnue/network_choice.h"
#include "search/benchmark_positions.h"
#include "search/driver_state.h"
#include "search/fixed_depth.h"
#include "shell/main_position.h"
#include "shell/position_command.h"

namespace {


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
    engine.send(std::string("position fen ") + search::BENCHMARK_FENS[i]);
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

// The time and nodes to depth of every benchmark position with each MultiPV value, against
// the first value's.
int compare_multipv(int depth, const std::vector<int>& values) {
  board::Position& p = shell::main_position;
  std::vector<std::vector<double>> seconds(values.size()), nodes(values.size());
  for (size_t v = 0; v < values.size(); ++v) {
    search::multipv_option = values[v];
    for (int i = 0; i < 16; ++i) {
      shell::new_game(p);
      shell::read_fen(p, search::BENCHMARK_FENS[i]);
      const Clock::time_point start = Clock::now();
      const search::FixedDepthResult r = search::search_fixed_depth(p, depth);
      seconds[v].push_back(std::chrono::duration<double>(Clock::now() - start).count());
      nodes[v].push_back(double(r.nodes));
    }
  }
  search::multipv_option = 1;
  const auto total = [](const std::vector<double>& x) {
    double sum = 0;
    for (double e : x) sum += e;
    return sum;
  };
  const auto mean_ratio = [](const std::vector<double>& x, const std::vector<double>& base) {
    double logs = 0;
    for (size_t i = 0; i < x.size(); ++i) logs += std::log(x[i] / std::max(base[i], 1e-9));
    return std::exp(logs / x.size());
  };
  std::printf("time and nodes to depth %d over the 16 benchmark positions, one thread\n", depth);
  std::printf("multipv    time ms   time x  (geo. mean)        nodes  nodes x  (geo. mean)\n");
  for (size_t v = 0; v < values.size(); ++v)
    std::printf("%7d %10.0f %8.2f %12.2f %12.0f %8.2f %12.2f\n", values[v], total(seconds[v]) * 1000,
                total(seconds[v]) / total(seconds[0]), mean_ratio(seconds[v], seconds[0]), total(nodes[v]),
                total(nodes[v]) / total(nodes[0]), mean_ratio(nodes[v], nodes[0]));
  return 0;
}

// Every benchmark position to the depth with fresh tables, one thread; prints the lines and
// the total, returns the nodes per second over all of them.
double search_positions(int depth, bool ebf, const char* label) {
  std::printf("%s\n", label);
  board::Position& p = shell::main_position;
  uint64_t total_nodes = 0;
  double total_seconds = 0;
  double ratio_sum[16] = {};
  int ratio_count = 0;
  std::vector<double> per_depth_ratio[4];
  for (int i = 0; i < 16; ++i) {
    shell::new_game(p);
    shell::read_fen(p, search::BENCHMARK_FENS[i]);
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
  return total_nodes / total_seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int depth = 12;
  bool ebf = false;
  const char* ethereal = nullptr;
  const char* network = "embedded";
  std::vector<int> multipv;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--ebf")) ebf = true;
    else if (!std::strcmp(argv[i], "--multipv") && i + 1 < argc)
      for (char* v = std::strtok(argv[++i], ","); v; v = std::strtok(nullptr, ",")) multipv.push_back(std::atoi(v));
    else if (!std::strcmp(argv[i], "--ethereal") && i + 1 < argc) ethereal = argv[++i];
    else if (!std::strcmp(argv[i], "--network") && i + 1 < argc) network = argv[++i];
    else depth = std::atoi(argv[i]);
  }
  if (ebf && depth < 14) depth = 14;

  shell::init_engine_tables(32, 32);
  if (!multipv.empty()) return compare_multipv(depth, multipv);
  const double classical_nps = search_positions(depth, ebf, "classical evaluation");
  double ours = classical_nps;
  if (std::strcmp(network, "none") != 0) {
    const nnue::ChoiceOutcome chosen = nnue::set_network_file(std::strcmp(network, "embedded") ? network : "");
    const nnue::ChoiceOutcome on = nnue::set_use_network(true);
    std::printf("%s\n", (on.message.empty() ? chosen.message : on.message).c_str());
    if (nnue::network_in_use) {
      nnue::reset_counts();
      const double network_nps = search_positions(depth, ebf, "Use NNUE on");
      const nnue::AccumulatorCounts c = nnue::total_counts();
      const double found = double(c.valid + c.incremental + c.refreshes);
      std::printf("accumulators: %.1f%% valid, %.1f%% from the position before (%.1f%% over a null move), "
                  "%.3f%% refreshed (%llu, of which %llu derived the position before back)\n",
                  100 * c.valid / found, 100 * c.incremental / found, 100 * c.null_moves / found,
                  100 * c.refreshes / found, static_cast<unsigned long long>(c.refreshes),
                  static_cast<unsigned long long>(c.backfills));
      std::printf("nodes per second, network on / off: %.3f\n", network_nps / classical_nps);
    }
  }
  if (ethereal) {
    const double theirs = other_engine_nps(ethereal);
    std::printf("other engine: %.0f nps; ratio ours / theirs: %.2f\n", theirs, theirs > 0 ? ours / theirs : 0.0);
  }
  return 0;
}
