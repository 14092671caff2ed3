// The evaluation with Use NNUE on: the attack, check and null-move fields the search relies
// on are the classical evaluation's; the score is the network's, with the draw rules that
// hold whatever the score's source; the endings the classical evaluation knows (KPK, bishop
// and knight) keep their classical scores; switching the option empties the evaluation
// cache; and searches on one and on four threads with split points evaluate every node as a
// refresh would (the four-thread search also runs under ThreadSanitizer, see .ci/run).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../search/search_fixture.h"
#include "board/perft.h"
#include "damaged_files.h"
#include "eval/eval_cache.h"
#include "eval/evaluate.h"
#include "nnue/accumulator.h"
#include "nnue/accumulator_stack.h"
#include "nnue/network_choice.h"
#include "random_network.h"
#include "search/parallel.h"
#include "shell/commands.h"

namespace nnue_test {
namespace {

using namespace board;

class NetworkOn : public search_test::SearchTest {
 protected:
  static void SetUpTestSuite() {
    SearchTest::SetUpTestSuite();
    search::init_parallel();
    path = scratch_path("evaluation-test.nnue");
    write_file(path, encoded(*material_network(51)));
  }
  static void TearDownTestSuite() { std::filesystem::remove(path); }
  void SetUp() override {
    SearchTest::SetUp();
    ASSERT_TRUE(nnue::set_network_file(path).evaluation_changed);
    nnue::set_use_network(true);
    ASSERT_TRUE(nnue::network_in_use);
    eval::clear_eval_cache();
  }
  void TearDown() override {
    nnue::verify_against_refresh = false;
    nnue::reset_network_choice();
    eval::clear_eval_cache();
  }
  static inline std::string path;
};

struct Fields {
  Bitboard attacks[2], xray_blockers[2], checkers[2];
  uint8_t eval_flags;
  bool operator==(const Fields&) const = default;
};

Fields fields_of(const Position& p) {
  const PositionState& st = *p.state;
  return {{st.white_attacks, st.black_attacks},
          {st.white_xray_blockers, st.black_xray_blockers},
          {st.white_king_checkers, st.black_king_checkers},
          st.eval_flags};
}

void evaluate_afresh(Position& p) {
  eval::eval_cache_of(p).forget(p.state->key);
  eval::evaluate(p, eval::FULL_WINDOW_LOW, eval::FULL_WINDOW_HIGH, p.state->move);
}

const char* const middle_games[] = {
    "r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp2ppp/8/3pp3/4P3/5Q2/PPPP1PPP/RNB1KBNR b KQkq - 1 3 moves d5e4 f3f7",  // in check
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

TEST_F(NetworkOn, KeepsTheSearchsFieldsAndScoresByTheNetwork) {
  for (const char* fen : middle_games) {
    Position& p = search_test::position_from(fen);
    nnue::set_use_network(false);
    evaluate_afresh(p);
    const Fields classical = fields_of(p);
    nnue::set_use_network(true);
    evaluate_afresh(p);
    EXPECT_TRUE(fields_of(p) == classical) << fen;
    EXPECT_EQ(p.state->eval, nnue::score_from_scratch(nnue::active_network(), p)) << fen;
    EXPECT_EQ(p.state->lazy_count, 0) << fen;
    EXPECT_EQ(p.state->eval_exact, 0) << fen;
  }
}

struct KnownEnding {
  const char* name;
  const char* fen;
};
const KnownEnding classical_endings[] = {
    {"KpkWin", "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1 moves e1d2"},
    {"KpkDraw", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1"},
    {"BishopAndKnight", "8/8/8/4k3/8/8/8/2BNK3 w - - 0 1"},
};

TEST_F(NetworkOn, EndingsTheClassicalEvaluationKnowsKeepItsScores) {
  for (const KnownEnding& c : classical_endings) {
    Position& p = search_test::position_from(c.fen);
    nnue::set_use_network(false);
    evaluate_afresh(p);
    const int classical = p.state->eval;
    nnue::set_use_network(true);
    evaluate_afresh(p);
    EXPECT_EQ(p.state->eval, classical) << c.name;
  }
}

TEST_F(NetworkOn, DrawRulesHoldForTheNetworksScore) {
  // A lone bishop cannot win, whatever the network thinks of the extra piece.
  Position& lone = search_test::position_from("8/8/8/4k3/8/8/8/2B1K3 w - - 0 1");
  ASSERT_GT(nnue::score_from_scratch(nnue::active_network(), lone), 100);
  evaluate_afresh(lone);
  EXPECT_EQ(lone.state->eval, 0);
  // Nor can a knight against a bishop, whoever is to move.
  for (const char* fen : {"8/8/3b4/4k3/8/8/8/2N1K3 w - - 0 1", "8/8/3b4/4k3/8/8/8/2N1K3 b - - 0 1"}) {
    Position& minors = search_test::position_from(fen);
    evaluate_afresh(minors);
    EXPECT_EQ(minors.state->eval, 0) << fen;
  }
  // Fifty-move damping: from 50 reversible plies on the score shrinks towards the draw.
  Position& p = search_test::position_from("r4rk1/ppqbb1pp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 80 30");
  const int network = nnue::score_from_scratch(nnue::active_network(), p);
  ASSERT_GT(network, 50);
  evaluate_afresh(p);
  EXPECT_EQ(p.state->eval, (114 - 80) * network / 64);
}

// The cache holds the scores of whichever evaluation made them: the option empties it.
TEST_F(NetworkOn, SwitchingTheOptionEmptiesTheEvaluationCache) {
  char off[] = "Use NNUE value false";
  char on[] = "Use NNUE value true";
  shell::set_option(off);
  Position& p = search_test::position_from(middle_games[0]);
  eval::evaluate(p, eval::FULL_WINDOW_LOW, eval::FULL_WINDOW_HIGH, 0);
  int cached;
  ASSERT_TRUE(eval::eval_cache_of(p).probe(p.state->key, cached));
  shell::set_option(on);
  EXPECT_FALSE(eval::eval_cache_of(p).probe(p.state->key, cached));
  eval::evaluate(p, eval::FULL_WINDOW_LOW, eval::FULL_WINDOW_HIGH, 0);
  EXPECT_EQ(p.state->eval, nnue::score_from_scratch(nnue::active_network(), p));
}

TEST_F(NetworkOn, OneThreadSearchEvaluatesEveryNodeAsARefreshWould) {
  nnue::verify_against_refresh = true;
  const uint64_t before = nnue::refresh_mismatches();
  nnue::reset_counts();
  for (const char* fen : middle_games) {
    search_test::fresh_tables();
    const search::FixedDepthResult r = search::search_fixed_depth(search_test::position_from(fen), 9);
    EXPECT_NE(r.best_move, 0) << fen;
  }
  EXPECT_EQ(nnue::refresh_mismatches(), before);
  const nnue::AccumulatorCounts counts = nnue::counts_of_thread(0);
  // A refresh at each iteration's root; every other node comes from the position before,
  // over the null moves as well.
  EXPECT_GT(counts.incremental, 2000 * counts.refreshes) << counts.refreshes << " refreshes";
  EXPECT_GT(counts.null_moves, 0u);
}

}  // namespace

// Named for the parallel suite that the ThreadSanitizer stage of .ci/run runs ("^Parallel").
class ParallelNetworkSearch : public NetworkOn {};

TEST_F(ParallelNetworkSearch, FourThreadsWithSplitPointsEvaluateEveryNodeAsARefreshWould) {
  nnue::verify_against_refresh = true;
  const uint64_t before = nnue::refresh_mismatches();
  const search::SplitStatistics splits_before = search::split_statistics();
  nnue::reset_counts();
  for (const char* fen : {middle_games[0], middle_games[1]}) {
    search_test::fresh_tables();
    Position& p = search_test::position_from(fen);
    const search::FixedDepthResult r = search::search_fixed_depth_threads(p, 10, 4);
    const auto legal = board::perft_divide(search_test::position_from(fen), 1);
    EXPECT_TRUE(std::any_of(legal.begin(), legal.end(), [&](const auto& e) { return e.first == r.best_move; }))
        << fen;
    EXPECT_TRUE(search::parallel_bookkeeping_idle());
  }
  EXPECT_GT(search::split_statistics().splits, splits_before.splits) << "the helpers shared the work";
  EXPECT_EQ(nnue::refresh_mismatches(), before);
  for (int helper = 1; helper < 4; ++helper)
    EXPECT_GT(nnue::counts_of_thread(helper).incremental, 0u) << "helper " << helper << " evaluated";
}

}  // namespace nnue_test
