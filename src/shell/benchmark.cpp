/*
 * Sets up each benchmark position, derives limits from the go text, searches and adds up nodes and
 * microseconds. The loop in run_benchmark_positions serves both entries: run_benchmark works on
 * the caller's position and returns, while run_command_line_bench fixes the process-wide options
 * first and ends the process afterwards. For the latter, command_line_bench_go_line rebuilds the
 * go line from the process's words, or gives nothing if they are refused.
 */
#include "shell/benchmark.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "io/output.h"
#include "nnue/network_choice.h"
#include "search/benchmark_positions.h"
#include "shell/blanks.h"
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

    // The parser gets a fresh copy on each pass, since it cuts the line up and the next position
    // needs the whole text again.
    char go_line[GO_TEXT_SIZE];
    std::snprintf(go_line, sizeof go_line, "%s", go_text);
    const search::SearchLimits limits = go_limits(p, parse_go(p, go_line), clock_delays());

    // The clock starts after the parsing, so only start_search is timed.
    const int64_t t0 = io::now_us();
    start_search(p, limits);
    const uint64_t t = uint64_t(io::now_us() - t0);
    const uint64_t nodes = benchmark_nodes();
    io::print_unflushed("Position %d: Nodes: %" PRIu64 " Time: %" PRIu64 "ms\n", i + 1, nodes,
                        t / 1000);
    // Microseconds are summed, not the printed milliseconds: two searches of 1600 us print 1ms
    // each but 3ms in total.
    totals.nodes += nodes;
    totals.time_us += t;
  }
  io::print_unflushed("Total Nodes: %" PRIu64 " Time: %" PRIu64 "ms\n", totals.nodes,
                      totals.time_us / 1000);
  // A benchmark faster than a microsecond has no measurable speed.
  const uint64_t nps = totals.time_us ? totals.nodes * 1000 / totals.time_us * 1000 : 0;
  // Dividing before the second factor of 1000 rounds the speed down to whole thousands: 1234567
  // nodes in 1000000 us print 1234000.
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

std::optional<std::string> command_line_bench_go_line(int word_count, char** words) {
  if (word_count == 0) return "go depth 12";
  std::string text;
  for (int i = 0; i < word_count; ++i) text += std::string(" ") + words[i];
  std::vector<std::string> tokens;
  for (size_t at = 0; at < text.size();) {
    while (at < text.size() && is_blank(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !is_blank(text[at])) ++at;
    if (at > start) tokens.push_back(text.substr(start, at - start));
  }
  const size_t first = !tokens.empty() && tokens[0] == "go" ? 1 : 0;
  static const std::set<std::string> ENDING_WORDS = {"depth", "nodes", "movetime"};
  static const std::set<std::string> OTHER_WORDS = {"mate", "wtime", "btime", "winc", "binc",
                                                    "movestogo"};
  bool ends = false, white_clock = false, black_clock = false;
  std::string go_line = "go";
  // From here the tokens must be pairs of word and number: "depth 8 nodes 5000" takes two passes,
  // while a last word without its number is refused.
  for (size_t i = first; i < tokens.size(); i += 2) {
    const std::string& word = tokens[i];
    if (!ENDING_WORDS.contains(word) && !OTHER_WORDS.contains(word)) return std::nullopt;
    if (i + 1 == tokens.size()) return std::nullopt;
    const std::string& value = tokens[i + 1];
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    ends |= ENDING_WORDS.contains(word);
    white_clock |= word == "wtime";
    black_clock |= word == "btime";
    go_line += " " + word + " " + value;
  }
  // A mate, an increment or a single clock does not count as an end: "mate 3" or "wtime 1000"
  // alone is refused, "mate 3 nodes 5000" passes.
  if (!ends && !(white_clock && black_clock)) return std::nullopt;
  return go_line;
}

void run_command_line_bench(const std::string& go_line, bool with_network) {
  if (with_network) {
    const nnue::ChoiceOutcome outcome = nnue::set_use_network(true);
    if (!outcome.message.empty()) io::print_unflushed("info string %s\n", outcome.message.c_str());
  }
  // These globals must be set before the first search starts.
  batch_mode = true;  // standard input is not the controller here
  threads_option = 1;
  multiprocessor_option = false;
  run_benchmark_positions(main_position, go_line.c_str());
  end_process(0);
}

}  // namespace shell
