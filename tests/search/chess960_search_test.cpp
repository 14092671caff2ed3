// The search in Chess960 games: standard chess set up as a Chess960 game searches exactly as
// standard chess, and castling moves of the cases standard chess never has are searched and
// found.
#include <gtest/gtest.h>

#include "board/score_range.h"
#include "search/fixed_depth.h"
#include "search_fixture.h"

namespace search_test {
namespace {

search::FixedDepthResult search_from(const std::string& fen, int plies) {
  fresh_tables();
  return search::search_fixed_depth(position_from(fen), plies);
}

// Positions with every castling right in play: the same nodes, score and move with the rights
// in Shredder-FEN (a Chess960 game) as in standard chess.
TEST_F(SearchTest, StandardChessAsAChess960GameSearchesTheSame) {
  const struct {
    const char* standard;
    const char* chess960;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
       "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w HAha - 0 1"},
      {"r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
       "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w HAha - 4 4"},
  };
  for (const auto& c : cases) {
    const search::FixedDepthResult standard = search_from(c.standard, 7);
    const search::FixedDepthResult chess960 = search_from(c.chess960, 7);
    EXPECT_EQ(chess960.nodes, standard.nodes) << c.chess960;
    EXPECT_EQ(chess960.score, standard.score) << c.chess960;
    EXPECT_EQ(chess960.best_move, standard.best_move) << c.chess960;
  }
}

// Castling mates: the rook lands on the d-file (from a1, crossing the king's square b1) or
// the f-file (the king already on g1), with the king-takes-rook text.
TEST_F(SearchTest, Chess960CastlingMateIsFound) {
  const struct {
    const char* fen;
    const char* move;
  } cases[] = {
      {"2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1", "b1a1"},
      {"4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1", "g1h1"},
  };
  for (const auto& c : cases) {
    const search::FixedDepthResult r = search_from(c.fen, 4);
    EXPECT_EQ(move_text(r.best_move), c.move) << c.fen;
    EXPECT_EQ(r.score, board::mate_in(1)) << c.fen;
  }
}

}  // namespace
}  // namespace search_test
