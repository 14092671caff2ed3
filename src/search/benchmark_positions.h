// The sixteen positions of the benchmark, from the opening to the endgame: the benchmark
// command and "quarnel bench" search them (its node total is the search's signature), and
// so do the search's tests and tools.
#pragma once

namespace search {

constexpr int BENCHMARK_POSITIONS = 16;
extern const char* const BENCHMARK_FENS[BENCHMARK_POSITIONS];

}  // namespace search
