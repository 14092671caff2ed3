// perft-bench: leaf-node rate of the move generators, make/unmake and attack information.
//   perft-bench            perft 6 from the start position and perft 5 from Kiwipete
//   perft-bench --epd FILE every position of a perft EPD file at every depth it lists
//   perft-bench --made     make every move of the last ply too, as the search does
// Each run prints its leaf nodes, seconds and nodes per second; a count that differs from
// the EPD's is reported and makes the exit status 1.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "../../tests/board/test_fen.h"
#include "board/perft.h"

namespace {

struct Totals {
  uint64_t nodes = 0;
  double seconds = 0;
  int mismatches = 0;
};

uint64_t timed_perft(board::Position& p, int depth, board::PerftLeaves leaves, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t nodes = board::perft(p, depth, leaves);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return nodes;
}

void run(const std::string& name, const std::string& fen, int depth, uint64_t expected,
         board::PerftLeaves leaves, Totals& totals, bool print) {
  test_fen::TestPosition pos;
  test_fen::set_fen(*pos, fen);
  double seconds = 0;
  const uint64_t nodes = timed_perft(*pos, depth, leaves, seconds);
  totals.nodes += nodes;
  totals.seconds += seconds;
  const bool wrong = expected && nodes != expected;
  if (wrong) ++totals.mismatches;
  if (print || wrong)
    std::printf("%-10s perft %d: %12llu nodes %8.3f s %8.2f Mnodes/s%s\n", name.c_str(), depth,
                static_cast<unsigned long long>(nodes), seconds, nodes / seconds / 1e6,
                wrong ? "  MISMATCH" : "");
  if (wrong)
    std::printf("  %s expected %llu\n", fen.c_str(), static_cast<unsigned long long>(expected));
}

}  // namespace

int main(int argc, char** argv) {
  board::PerftLeaves leaves = board::PerftLeaves::Counted;
  const char* epd = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--made"))
      leaves = board::PerftLeaves::Made;
    else if (!std::strcmp(argv[i], "--epd") && i + 1 < argc)
      epd = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--made] [--epd FILE]\n", argv[0]);
      return 2;
    }
  }

  Totals totals;
  if (!epd) {
    run("startpos", test_fen::START_FEN, 6, 119060324, leaves, totals, true);
    run("kiwipete", test_fen::KIWIPETE_FEN, 5, 193690690, leaves, totals, true);
  } else {
    std::ifstream in(epd);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", epd);
      return 2;
    }
    std::string line;
    test_fen::PerftCase c;
    int positions = 0;
    while (std::getline(in, line)) {
      if (!test_fen::parse_perft_line(line, c)) continue;
      ++positions;
      for (size_t d = 1; d <= c.counts.size(); ++d)
        run("epd#" + std::to_string(positions), c.fen, int(d), c.counts[d - 1], leaves, totals,
            false);
    }
    std::printf("%d positions\n", positions);
  }
  std::printf("total      %12llu nodes %8.3f s %8.2f Mnodes/s, %d mismatches\n",
              static_cast<unsigned long long>(totals.nodes), totals.seconds,
              totals.nodes / totals.seconds / 1e6, totals.mismatches);
  return totals.mismatches ? 1 : 0;
}
