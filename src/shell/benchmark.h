// The benchmark: the sixteen positions of search/benchmark_positions.h searched one after
// another with the same go line, with nodes and time per position and in total.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/position.h"

namespace shell {

struct BenchmarkTotals {
  uint64_t nodes;
  uint64_t time_us;
};

// Searches every position with the go text (a whole go line, which is copied before the
// parser cuts it), printing each search's usual lines and the benchmark's own, unflushed.
// Leaves p at the last position and the tables as the last search left them.
BenchmarkTotals run_benchmark_positions(board::Position& p, const char* go_text);

// The go line of "quarnel bench [go words]", from the words after "bench" (a leading "go"
// may be left out): "go depth 12" without words.  Nothing when the words could leave a
// search running for good, since the benchmark reads no input and no stop can come: only
// depth, nodes, movetime, mate, wtime, btime, winc, binc and movestogo are taken, each with
// a number, and depth, nodes, movetime or both clocks must be among them.
std::optional<std::string> command_line_bench_go_line(int word_count, char** words);

// "quarnel bench [--nnue] [go words]": the benchmark on one thread with fresh tables and no
// input; then the process ends.  Its node total with the default go line is the search's
// signature; with_network (--nnue: Use NNUE on, the embedded network) gives the second.
[[noreturn]] void run_command_line_bench(const std::string& go_line, bool with_network = false);

}  // namespace shell
