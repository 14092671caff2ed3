// parallel-bench: how the search scales with its threads, over the sixteen benchmark
// positions.
//
//   parallel-bench [--depth PLIES] [--threads 1,2,4,8] [--runs N] [--hash MB] [--positions]
//                  [--network FILE|embedded]
//
// Each position is searched to the fixed depth (default 15 plies) from fresh tables with
// every thread count in turn, all of that N times (default 1).  Per thread count it reports
// the nodes per second over all searches, and the time to reach the depth as the geometric
// mean over the searches, each with its speed-up against the first thread count given (one
// thread by default).  Three more columns tell where a speed-up is lost: the nodes searched
// against the first thread count (extra work of the parallel tree), the share of the
// threads' time spent searching rather than waiting for work, and the speed of a searching
// thread against the first thread count's (nodes per busy thread-second).  A speed below 1
// with every thread busy comes from the machine (other work on it, shared caches and
// memory) or from the threads' shared tables, not from a lack of work.  A parallel search is
// not deterministic: several runs smooth the noise.  --positions prints every search on a
// line of its own, which shows the positions whose parallel tree grows far beyond the
// one-thread tree.  The machine's load average before and after is printed, since other
// work on the machine takes cores away from the helpers.  --network searches with Use NNUE on,
// with the network file given or the embedded one.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nnue/network_choice.h"
#include "search/benchmark_positions.h"
#include "search/fixed_depth.h"
#include "search/parallel.h"
#include "shell/main_position.h"
#include "shell/position_command.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Measurement {
  int threads;
  uint64_t nodes = 0;
  double seconds = 0;
  double log_time_sum = 0;  // over the searches, for the geometric mean
  int searches = 0;
  uint64_t splits = 0;
  double idle_seconds = 0;  // summed over the threads
};

std::string load_average() {
  FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return "unknown";
  char text[128] = {};
  if (!std::fgets(text, sizeof text, f)) text[0] = 0;
  std::fclose(f);
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<int> parse_thread_list(const char* text) {
  std::vector<int> list;
  for (const char* c = text; *c;) {
    list.push_back(std::atoi(c));
    while (*c && *c != ',') ++c;
    if (*c == ',') ++c;
  }
  return list;
}

// The share of `threads` threads' time over `seconds` that was not spent waiting for work.
double busy_share(double idle_seconds, int threads, double seconds) {
  return 1 - idle_seconds / (threads * seconds);
}

// Nodes per second of one thread while it searched (its waits left out).
double busy_thread_nps(const Measurement& m) {
  return m.nodes / (m.seconds * m.threads * busy_share(m.idle_seconds, m.threads, m.seconds));
}

void init_engine(int hash_mb) {
  shell::init_engine_tables(hash_mb, 32);
  search::init_parallel();
}

}  // namespace

int main(int argc, char** argv) {
  int depth = 15, runs = 1, hash_mb = 64;
  bool per_position = false;
  const char* network = nullptr;
  std::vector<int> thread_counts = {1, 2, 4, 8};
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--depth") && has_value)
      depth = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--threads") && has_value)
      thread_counts = parse_thread_list(argv[++i]);
    else if (!std::strcmp(argv[i], "--runs") && has_value)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--hash") && has_value)
      hash_mb = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--positions"))
      per_position = true;
    else if (!std::strcmp(argv[i], "--network") && has_value)
      network = argv[++i];
    else {
      std::fprintf(
          stderr,
          "usage: parallel-bench [--depth PLIES] [--threads 1,2,4,8] [--runs N] [--hash MB] "
          "[--positions] [--network FILE|embedded]\n");
      return 2;
    }
  }

  init_engine(hash_mb);
  if (network) {
    const nnue::ChoiceOutcome chosen = nnue::set_network_file(std::strcmp(network, "embedded") ? network : "");
    const nnue::ChoiceOutcome on = nnue::set_use_network(true);
    std::printf("%s\n", (on.message.empty() ? chosen.message : on.message).c_str());
    if (!nnue::network_in_use) return 2;
  }
  std::printf("depth %d plies, %d run(s), hash %d MB; load average before: %s\n", depth, runs,
              hash_mb, load_average().c_str());
  board::Position& p = shell::main_position;
  std::vector<Measurement> results(thread_counts.size());
  for (size_t k = 0; k < thread_counts.size(); ++k) results[k].threads = thread_counts[k];
  // Every thread count searches a position right after the others did, so that a change of
  // the machine's load while the benchmark runs touches all of them alike.
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < search::BENCHMARK_POSITIONS; ++i) {
      for (Measurement& m : results) {
        const search::SplitStatistics before = search::split_statistics();
        shell::new_game(p);
        shell::read_fen(p, search::BENCHMARK_FENS[i]);
        const Clock::time_point start = Clock::now();
        const search::FixedDepthResult r = search::search_fixed_depth_threads(p, depth, m.threads);
        const double seconds =
            std::max(std::chrono::duration<double>(Clock::now() - start).count(), 1e-6);
        m.nodes += r.nodes;
        m.seconds += seconds;
        m.log_time_sum += std::log(seconds);
        ++m.searches;
        const search::SplitStatistics after = search::split_statistics();
        m.splits += after.splits - before.splits;
        const double idle = (after.idle_nanoseconds - before.idle_nanoseconds) * 1e-9;
        m.idle_seconds += idle;
        if (per_position)
          std::printf("run %d position %2d threads %2d: %8.0f ms %12llu nodes, busy %3.0f%%\n",
                      run + 1, i + 1, m.threads, seconds * 1000,
                      static_cast<unsigned long long>(r.nodes),
                      100 * busy_share(idle, m.threads, seconds));
      }
      if (!per_position) std::printf(".");
      std::fflush(stdout);
    }
  }
  std::printf("\n");

  std::printf("load average after: %s\n\n", load_average().c_str());
  std::printf(
      "threads        nps   nps x   time to depth (geo. mean)   speed-up   nodes x   busy   "
      "speed   splits\n");
  const Measurement& base = results.front();
  const double base_nps = base.nodes / base.seconds;
  const double base_time = std::exp(base.log_time_sum / base.searches);
  for (const Measurement& m : results) {
    const double nps = m.nodes / m.seconds;
    const double time = std::exp(m.log_time_sum / m.searches);
    const double busy = busy_share(m.idle_seconds, m.threads, m.seconds);
    std::printf("%7d %10.0f %7.2f %18.0f ms %17.2f %9.2f %5.0f%% %7.2f %8llu\n", m.threads, nps,
                nps / base_nps, time * 1000, base_time / time, double(m.nodes) / base.nodes,
                busy * 100, busy_thread_nps(m) / busy_thread_nps(base),
                static_cast<unsigned long long>(m.splits));
  }
  return 0;
}
