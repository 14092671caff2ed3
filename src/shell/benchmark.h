// The benchmark: the sixteen positions of search/benchmark_positions.h searched one after
// another with the same go line, with nodes and time per position and in total.
#pragma once

#include <cstdint>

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

// "quarnel bench [go words]": the benchmark on one thread with fresh tables and no input,
// the default go line "go depth 12"; then the process ends.  Its node total is the
// search's signature.
[[noreturn]] void run_command_line_bench(int argc, char** argv);

}  // namespace shell
