// The load-time filters on a scripted game: each position is dropped by the first filter
// that applies, and the kept ones carry their score and the result from their side to
// move's view.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/move_text.h"
#include "nnue/training/position_filter.h"
#include "training_fixture.h"

namespace {

using namespace training;

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Twenty opening plies, then: 11. Bxf7+ (a capture), Rxf7 (from check), 12. Ng5, Rf8 (both
// kept), 13. Ne6 (scored as a mate), Qe8 (scored beyond the bound).
const char* const MOVES =
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8 h2h3 c6b8 d2d4 b8d7 "
    "b3f7 f8f7 f3g5 f7f8 g5e6 d8e8";

TEST(PositionFilter, DropsByTheFirstFilterAndKeepsTheRest) {
  board::Position& p = training_test::position_of(START);
  std::vector<RecordedMove> moves;
  std::istringstream words(MOVES);
  for (std::string w; words >> w;) {
    const board::Move m = board::move_from_word(p, w.c_str());
    moves.push_back({m, int16_t(10 * moves.size())});
    board::make_move_uncounted(p, m);
  }
  ASSERT_EQ(moves.size(), 26u);
  moves[3].score = 30000 - 7;  // a mate score among the opening plies counts as a mate score
  moves[24].score = 29990;
  moves[25].score = -5000;

  training_test::position_of(START);
  PositionFilters filters;
  filters.max_score = 3000;
  filters.min_ply = 20;
  FilterCounts counts;
  std::vector<TrainingPosition> kept;
  collect_positions(p, moves, GameResult::WHITE_WINS, filters, counts, kept);

  EXPECT_EQ(counts.games, 1u);
  EXPECT_EQ(counts.positions, 26u);
  EXPECT_EQ(counts.mate_score, 2u);
  EXPECT_EQ(counts.large_score, 1u);
  EXPECT_EQ(counts.early_ply, 19u);
  EXPECT_EQ(counts.capture_or_promotion, 1u);
  EXPECT_EQ(counts.in_check, 1u);
  EXPECT_EQ(counts.kept, 2u);
  ASSERT_EQ(kept.size(), 2u);
  // 12. Ng5 with White to move (a win), then Rf8 with Black to move (a loss).
  EXPECT_EQ(kept[0].score, 220);
  EXPECT_EQ(kept[0].black_to_move, 0);
  EXPECT_EQ(kept[0].result, 2);
  EXPECT_EQ(kept[1].score, 230);
  EXPECT_EQ(kept[1].black_to_move, 1);
  EXPECT_EQ(kept[1].result, 0);
  // After 11... Rxf7 the pawn f7 and the bishop that took it have left the board.
  EXPECT_EQ(__builtin_popcountll(kept[0].occupied), 30);
}

TEST(PositionFilter, EnPassantAndPromotionCountAsCaptures) {
  const std::pair<const char*, const char*> cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n"},
  };
  for (const auto& [fen, move] : cases) {
    board::Position& p = training_test::position_of(fen);
    const std::vector<RecordedMove> moves = {{board::move_from_word(p, move), 0}};
    PositionFilters filters;
    filters.min_ply = 0;
    FilterCounts counts;
    std::vector<TrainingPosition> kept;
    collect_positions(p, moves, GameResult::DRAW, filters, counts, kept);
    EXPECT_EQ(counts.capture_or_promotion, 1u) << fen;
    EXPECT_TRUE(kept.empty()) << fen;
  }
}

}  // namespace
