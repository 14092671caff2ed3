#include "shell/benchmark.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/output.h"
#include "search/benchmark_positions.h"
#include "shell/command_loop.h"
#include "shell/clock_delay.h"
#include "shell/commands.h"
#include "shell/go_command.h"
#include "shell/main_position.h"
#include "shell/options.h"
#include "shell/position_command.h"
#include "shell/search_driver.h"

namespace shell {

namespace {

constexpr int GO_TEXT_SIZE = 1024;

// Nodes of one benchmark search: every search thread's records, or with TitanicMode off
// only search thread 0's.
uint64_t benchmark_nodes() { return titanic_mode ? searched_nodes() : main_thread_nodes(); }

}  // namespace

BenchmarkTotals run_benchmark_positions(board::Position& p, const char* go_text) {
  BenchmarkTotals totals{0, 0};
  for (int i = 0; i < search::BENCHMARK_POSITIONS; ++i) {
    char position_text[GO_TEXT_SIZE];
    std::snprintf(position_text, sizeof position_text, "%s %s\n", "fen", search::BENCHMARK_FENS[i]);
    position_command(p, position_text);

    char go_line[GO_TEXT_SIZE];
    std::snprintf(go_line, sizeof go_line, "%s", go_text);
    const search::SearchLimits limits = go_limits(p, parse_go(p, go_line), clock_delays());

    const int64_t t0 = io::now_us();
    start_search(p, limits);
    const uint64_t t = uint64_t(io::now_us() - t0);
    const uint64_t nodes = benchmark_nodes();
    io::print_unflushed("Position %d: Nodes: %" PRIu64 " Time: %" PRIu64 "ms\n", i + 1, nodes,
                        t / 1000);
    totals.nodes += nodes;
    totals.time_us += t;
  }
  io::print_unflushed("Total Nodes: %" PRIu64 " Time: %" PRIu64 "ms\n", totals.nodes,
                      totals.time_us / 1000);
  // A benchmark faster than a microsecond has no measurable speed.
  const uint64_t nps = totals.time_us ? totals.nodes * 1000 / totals.time_us * 1000 : 0;
  io::print_unflushed("Total NPS: %" PRIu64 "\n", nps);
  return totals;
}

void run_benchmark(board::Position& p, char* go_text) {
  // The text lies in the command line, which lines read during the searches overwrite.
  const std::string go_line = go_text;
  run_benchmark_positions(p, go_line.c_str());
  // Written unflushed like every benchmark line, the totals still reach a reader at once.
  std::fflush(stdout);
}

void run_command_line_bench(int argc, char** argv) {
  std::string go_line = "go depth 12";
  if (argc > 2) {
    go_line.clear();
    for (int i = 2; i < argc; ++i) go_line += std::string(i > 2 ? " " : "") + argv[i];
    if (go_line.rfind("go", 0) != 0) go_line = "go " + go_line;  // "bench depth 8" works too
  }
  batch_mode = true;  // standard input is not the controller here
  threads_option = 1;
  multiprocessor_option = false;
  run_benchmark_positions(main_position, go_line.c_str());
  end_process(0);
}

}  // namespace shell
