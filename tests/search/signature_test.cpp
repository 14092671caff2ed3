// The node-count signature: the sixteen benchmark positions searched to a fixed depth on one
// thread, each from fresh tables.  The search is deterministic, so the total is a constant;
// any change of search or evaluation behaviour changes it.  Such a change must update
// SIGNATURE_NODES in the same commit, with the reason in the commit message.  A count that
// differs between a release and a sanitizer build points at undefined behaviour.
#include <gtest/gtest.h>

#include <cstdint>

#include "search/fixed_depth.h"
#include "search_fixture.h"
#include "shell/benchmark.h"

namespace search_test {
namespace {

constexpr int SIGNATURE_PLIES = 10;
constexpr uint64_t SIGNATURE_NODES = 2396394;

TEST_F(SearchTest, BenchmarkNodeSignature) {
  uint64_t total = 0;
  for (const char* fen : shell::BENCHMARK_FENS) {
    fresh_tables();
    const search::FixedDepthResult r = search::search_fixed_depth(position_from(fen), SIGNATURE_PLIES);
    EXPECT_NE(r.best_move, 0) << fen;
    total += r.nodes;
  }
  EXPECT_EQ(total, SIGNATURE_NODES);
}

}  // namespace
}  // namespace search_test
