// The accumulators: the inputs follow the one convention of architecture.h; along random
// games, standard and Chess960, the accumulator the stack gives at every node equals a
// refresh from scratch, whichever way it was found (valid, updated from the position
// before, copied over a null move, refreshed and derived back), also with siblings tried at
// every node and a second record of the same thread in between; and a helper's copy of a
// split node refreshes once for all its moves there.
#include "nnue/accumulator_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../board/test_fen.h"
#include "board/castling.h"
#include "board/make_move.h"
#include "nnue/accumulator.h"
#include "nnue/features.h"
#include "random_network.h"

namespace nnue_test {
namespace {

using namespace board;

constexpr uint32_t NETWORK_ID = 7001;

struct IndexCase {
  Color view, colour;
  int kind;
  Square square;
  int index;
};

// Our kinds first, each a block of 64 squares; Black sees the board flipped vertically.
const IndexCase index_cases[] = {
    {WHITE, WHITE, 0, sq::E2, 12},                  // our pawn e2
    {BLACK, BLACK, 0, sq::E7, 12},                  // Black's own pawn e7 is its e2
    {WHITE, BLACK, 5, sq::E8, (6 + 5) * 64 + 60},   // their king e8
    {BLACK, WHITE, 5, sq::E1, (6 + 5) * 64 + 60},   // White's king e1 seen by Black
    {BLACK, WHITE, 4, sq::D1, (6 + 4) * 64 + 59},   // their queen d1 = d8 for Black
    {WHITE, WHITE, 2, sq::A1, 2 * 64 + 0},
};

TEST(NetworkInputs, FollowTheOneViewConvention) {
  for (const IndexCase& c : index_cases)
    EXPECT_EQ(nnue::feature_index(c.view, c.colour, c.kind, c.square), c.index)
        << "view " << c.view << " colour " << c.colour << " kind " << c.kind << " square " << c.square;
  // Both bishop kinds of the board are the one bishop input.
  EXPECT_EQ(nnue::feature_of(WHITE, W_LIGHT_BISHOP, sq::C1), nnue::feature_of(WHITE, W_DARK_BISHOP, sq::C1));
  EXPECT_EQ(nnue::feature_of(WHITE, W_KING, sq::E1), 5 * 64 + sq::E1);
}

// The colour-mirrored position scores the same for its side to move: each view of one is
// the other view of the other, so a slip in the flip or the colour swap shows here.
TEST(NetworkInputs, MirroredPositionScoresTheSame) {
  const auto net = random_network(11, 120);
  const std::pair<const char*, const char*> pairs[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
       "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 0 1"},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "8/4p1p1/8/1r3P1K/kp5R/3P4/2P5/8 b - - 0 1"},
  };
  test_fen::TestPosition a, b;
  for (const auto& [fen, mirrored] : pairs) {
    test_fen::set_fen(*a, fen);
    test_fen::set_fen(*b, mirrored);
    EXPECT_EQ(nnue::score_from_scratch(*net, *a), nnue::score_from_scratch(*net, *b)) << fen;
  }
}

// What the random games met, so that the test shows it covered every kind of change.
struct Seen {
  int moves = 0, captures = 0, en_passant = 0, h_castles = 0, a_castles = 0, promotions = 0,
      capture_promotions = 0, null_moves = 0, king_onto_rook = 0, king_stays = 0;
  void note(const Position& before, Move m) {
    ++moves;
    if (is_castle(m)) {
      const Color us = side_to_move(before);
      const int index = castling_index_of(us, move_to(m));
      castling_h_side(index) ? ++h_castles : ++a_castles;
      if (move_to(m) == before.castling_rules.rook_from[index]) ++king_onto_rook;
      if (move_to(m) == move_from(m)) ++king_stays;
      return;
    }
    const bool capture = before.board[move_to(m)] != EMPTY;
    captures += capture;
    en_passant += is_en_passant(m);
    if (is_promotion(m)) capture ? ++capture_promotions : ++promotions;
  }
};

class StackedAccumulators : public ::testing::Test {
 protected:
  void SetUp() override { nnue::reset_counts(); }
  std::unique_ptr<nnue::Network> net = random_network(21, 120, 127);

  // The stack's accumulator of p's position against a refresh.
  void expect_fresh(const Position& p, const std::string& where) {
    const nnue::Accumulator& stacked = nnue::current_accumulator(*net, NETWORK_ID, p);
    nnue::Accumulator fresh;
    nnue::refresh(*net, p, fresh);
    ASSERT_EQ(std::memcmp(stacked.values, fresh.values, sizeof fresh.values), 0) << where;
    EXPECT_EQ(nnue::stacked_score(*net, NETWORK_ID, p), nnue::output(*net, fresh, side_to_move(p))) << where;
  }

  // Random games from the starts: at each node two siblings are made, checked and taken
  // back before the move played is made; now and then a null move comes first, and a
  // second record of the same thread evaluates a position at the same depth in between.
  template <class StartOf> Seen play(unsigned games, StartOf start_of) {
    test_fen::TestPosition game, other;
    game->thread_index = other->thread_index = 2;
    Seen seen;
    for (unsigned seed = 1; seed <= games && !HasFatalFailure(); ++seed) {
      std::mt19937 rng(seed);
      const std::string fen = start_of(seed, rng);
      test_fen::set_fen(*game, fen);
      test_fen::set_fen(*other, test_fen::KIWIPETE_FEN);
      expect_fresh(*game, fen);
      for (int ply = 0; ply < 160 && game->state->rule50 < 100 && !HasFatalFailure(); ++ply) {
        const std::string where = "seed " + std::to_string(seed) + " ply " + std::to_string(ply) + " from " + fen;
        if (rng() % 16 == 0 && !in_check(*game)) {
          make_null(*game);
          ++seen.null_moves;
          expect_fresh(*game, where + " after a null move");
        }
        const std::vector<Move> legal = test_fen::legal_moves(*game);
        if (legal.empty()) break;
        for (int sibling = 0; sibling < 2; ++sibling) {
          const Move m = legal[rng() % legal.size()];
          seen.note(*game, m);
          make_move_uncounted(*game, m);
          expect_fresh(*game, where + " sibling " + test_fen::move_text(m));
          unmake_move_by_side(*game, m);
        }
        if (rng() % 8 == 0) {  // the other record takes this depth's entry for a while
          while (other->state - other->state_stack < game->state - game->state_stack + 1) {
            const std::vector<Move> its = test_fen::legal_moves(*other);
            if (its.empty()) break;
            make_move_uncounted(*other, its[rng() % its.size()]);
          }
          expect_fresh(*other, where + " other record");
          test_fen::set_fen(*other, test_fen::KIWIPETE_FEN);
        }
        const Move m = legal[rng() % legal.size()];
        seen.note(*game, m);
        make_move_uncounted(*game, m);
        expect_fresh(*game, where + " " + test_fen::move_text(m));
      }
    }
    return seen;
  }
};

TEST_F(StackedAccumulators, EqualARefreshAtEveryNodeOfRandomGames) {
  std::vector<std::string> starts = {test_fen::START_FEN, test_fen::KIWIPETE_FEN};
  for (const auto& c : test_fen::read_perft_file(QUARNEL_DATA_DIR "/perft.epd")) starts.push_back(c.fen);
  const Seen seen = play(400, [&](unsigned seed, std::mt19937&) { return starts[seed % starts.size()]; });
  EXPECT_GT(seen.moves, 30000);
  EXPECT_GT(seen.captures, 1000);
  EXPECT_GT(seen.en_passant, 5);
  EXPECT_GT(seen.h_castles, 10);
  EXPECT_GT(seen.a_castles, 10);
  EXPECT_GT(seen.promotions, 10);
  EXPECT_GT(seen.capture_promotions, 10);
  EXPECT_GT(seen.null_moves, 100);
  const nnue::AccumulatorCounts counts = nnue::total_counts();
  EXPECT_GT(counts.incremental, counts.refreshes * 5) << "most nodes come from the position before";
  EXPECT_GT(counts.null_moves, 0u);
  EXPECT_GT(counts.backfills, 0u) << "the other record's depth made the game's entries stale";
}

TEST_F(StackedAccumulators, EqualARefreshAtEveryNodeOfChess960Games) {
  const auto cases = test_fen::read_perft_file(QUARNEL_DATA_DIR "/fischer.epd");
  const Seen seen = play(200, [&](unsigned seed, std::mt19937& rng) {
    return seed % 2 ? test_fen::chess960_start_fen(int(rng() % 960)) : cases[rng() % cases.size()].fen;
  });
  EXPECT_GT(seen.moves, 30000);
  EXPECT_GT(seen.h_castles + seen.a_castles, 100);
  EXPECT_GT(seen.king_onto_rook, 0) << "a king castling onto its rook's square";
  EXPECT_GT(seen.king_stays, 0) << "a king that castles without moving";
}

// A helper at a split point has the node and the state before it, and none of their
// accumulators: its first move there refreshes and derives the node's accumulator back,
// every later move comes from it.
TEST_F(StackedAccumulators, AHelpersSplitNodeRefreshesOnce) {
  test_fen::TestPosition owner, helper;
  test_fen::set_fen(*owner, "r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11");
  const std::vector<Move> first = test_fen::legal_moves(*owner);
  make_move_uncounted(*owner, first.front());
  // As the split point's copy: the board, the node's state and the one before it.
  std::memcpy(helper->board, owner->board, POSITION_BOARD_PART);
  helper->state_stack[0] = owner->state[-1];
  helper->state_stack[1] = *owner->state;
  helper->state = helper->state_stack + 1;
  helper->thread_index = 5;
  nnue::reset_counts();
  const std::vector<Move> moves = test_fen::legal_moves(*helper);
  for (const Move m : moves) {
    make_move_uncounted(*helper, m);
    expect_fresh(*helper, test_fen::move_text(m));
    unmake_move_by_side(*helper, m);
  }
  const nnue::AccumulatorCounts counts = nnue::counts_of_thread(5);
  EXPECT_EQ(counts.refreshes, 1u);
  EXPECT_EQ(counts.backfills, 1u);
  EXPECT_EQ(counts.incremental + counts.refreshes, moves.size());
}

// Another network never uses the accumulators of the first, though the positions are the same.
TEST_F(StackedAccumulators, BelongToTheirNetwork) {
  test_fen::TestPosition pos;
  test_fen::set_fen(*pos, test_fen::KIWIPETE_FEN);
  const auto other = random_network(22, 120);
  const int first = nnue::stacked_score(*net, NETWORK_ID, *pos);
  EXPECT_EQ(nnue::stacked_score(*other, NETWORK_ID + 1, *pos), nnue::score_from_scratch(*other, *pos));
  EXPECT_EQ(nnue::stacked_score(*net, NETWORK_ID, *pos), first);
}

}  // namespace
}  // namespace nnue_test
