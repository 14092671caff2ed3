// The search as a whole, through the depth loop at fixed depths: positions with known
// answers (mates, material wins, roots without a legal move, the rule-50 draw), the root
// list options and the instant move; and the draw and bound rules that every node applies
// at its entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/legal_moves.h"
#include "board/tables.h"

#include "eval/evaluate.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/fixed_depth.h"
#include "search/search_moves.h"
#include "search/search.h"
#include "search/search_control.h"
#include "search/search_start.h"
#include "search_fixture.h"

namespace search_test {
namespace {

using board::BLACK;
using board::WHITE;

struct KnownAnswer {
  const char* name;
  const char* fen;
  int plies;
  const char* move;  // "" when the root has no move
  int mate;          // > 0: exactly this mate (in moves); 0: see min_score
  int min_score;     // when mate == 0: the score must be at least this (and at most max_score)
  int max_score;
};

const KnownAnswer known_answers[] = {
    {"MateIn1White", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 4, "a1a8", 1, 0, 0},
    {"MateIn1Black", "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 4, "a8a1", 1, 0, 0},
    {"MateIn2White", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 6, "g3g6", 2, 0, 0},
    {"MateIn2Black", "5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", 6, "c6c4", 2, 0, 0},
    {"MateIn3White", "k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", 8, "b7b6", 3, 0, 0},
    {"MateIn3Black", "r3k2r/pbp2pp1/3b1n2/1p6/3P3p/1B2N1Pq/PP1PQP1P/R1B2RK1 b kq - 0 1", 8, "h3h2", 3, 0, 0},
    {"MateIn4White", "r2rb1k1/pp1q1p1p/2n1p1p1/2bp4/5P2/PP1BPR1Q/1BPN2PP/R5K1 w - - 0 1", 10, "h3h7", 4, 0, 0},
    {"MateIn4Black", "3r2k1/p6p/2Q3p1/4q3/2P1p3/P3Pb2/1P3P1P/2K2BR1 b - - 0 1", 10, "d8d1", 4, 0, 0},
    {"HangingQueen", "k7/8/8/3q4/8/8/8/3RK3 w - - 0 1", 6, "d1d5", 0, 300, 2000},
    {"KnightForkWhite", "q3k3/8/8/1N6/8/8/PPP5/4K3 w - - 0 1", 8, "b5c7", 0, 300, 2000},
    {"KnightForkBlack", "4k3/ppp5/8/8/1n6/8/8/Q3K3 b - - 0 1", 8, "b4c2", 0, 300, 2000},
    {"StalematedRoot", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 4, "", 0, 0, 0},
    {"MatedRoot", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 4, "", 0, -30000, -30000},
    // A queen up, but the rule-50 counter ends the game before anything can happen.
    {"FiftyMoveRuleDraw", "7k/8/8/8/8/8/8/KQ6 w - - 98 120", 8, nullptr, 0, 0, 0},
};

class KnownAnswers : public SearchTest, public ::testing::WithParamInterface<KnownAnswer> {};

TEST_P(KnownAnswers, FoundAtFixedDepth) {
  const KnownAnswer& c = GetParam();
  const search::FixedDepthResult r = search::search_fixed_depth(position_from(c.fen), c.plies);
  if (c.move) {
    EXPECT_EQ(move_text(r.best_move), *c.move ? c.move : "NULL");
  }
  if (c.mate) {
    EXPECT_EQ(r.score, mate_in(c.mate));
  } else {
    EXPECT_GE(r.score, c.min_score);
    EXPECT_LE(r.score, c.max_score);
  }
}

INSTANTIATE_TEST_SUITE_P(Search, KnownAnswers, ::testing::ValuesIn(known_answers),
                         [](const auto& info) { return std::string(info.param.name); });

// In analysis only the searchmoves are searched, however bad; a timed search ignores them.
TEST_F(SearchTest, SearchmovesRestrictOnlyTheAnalysisRoot) {
  const char* fen = "k7/8/8/3q4/8/8/8/3RK3 w - - 0 1";
  search::SearchLimits limits;
  limits.depth = 4;
  limits.searchmoves_given = true;
  limits.searchmoves = {board::move_from_text(position_from(fen), "d1d2")};
  const search::SearchResult analysis = search::run_search(position_from(fen), limits);
  fresh_tables();
  limits.analysis = false;
  const search::SearchResult timed = search::run_search(position_from(fen), limits);
  EXPECT_EQ(move_text(analysis.best_move), "d1d2");
  EXPECT_LT(analysis.score, -200);
  EXPECT_EQ(move_text(timed.best_move), "d1d5");
}

// The moves the tablebases leave to the search bound its root, timed or in analysis, however
// bad they are; the table's instant move too, after a search deep enough to allow it.
TEST_F(SearchTest, TablebaseChoicesBoundEveryRoot) {
  const char* fen = "k7/8/8/3q4/8/8/8/3RK3 w - - 0 1";
  ASSERT_EQ(move_text(search::search_fixed_depth(position_from(fen), 10, true).best_move), "d1d5");
  search::hash_shortcut_armed = true;
  for (const bool analysis : {false, true}) {
    search::SearchLimits limits;
    limits.depth = 4;
    limits.analysis = analysis;
    search::prepare_search(position_from(fen), limits, io::now_us());
    search::tablebase_root_moves[0] = board::move_from_text(position_from(fen), "d1d2");
    search::tablebase_root_moves[1] = 0;
    search::run_prepared_search();
    EXPECT_EQ(move_text(search::best_move), "d1d2") << analysis;
  }
  search::analysis_mode = false;
}

// After a deep search the table's exact result for the root is played at once by the next
// timed search when no other move comes near it, but never by two timed searches in a row.
TEST_F(SearchTest, InstantMoveFromTheTableNeverTwiceInARow) {
  const char* fen = "k7/8/8/3q4/8/8/8/3RK3 w - - 0 1";
  const search::FixedDepthResult deep = search::search_fixed_depth(position_from(fen), 10, true);
  ASSERT_EQ(move_text(deep.best_move), "d1d5");
  ASSERT_EQ(search::previous_search_depth, 20);

  search::hash_shortcut_armed = true;
  const search::FixedDepthResult instant = search::search_fixed_depth(position_from(fen), 2, false);
  EXPECT_EQ(move_text(instant.best_move), "d1d5");
  EXPECT_EQ(instant.depth, 20) << "no iteration ran: the table's depth is reported";
  EXPECT_FALSE(search::hash_shortcut_armed);

  search::previous_search_depth = 20;
  const search::FixedDepthResult searched = search::search_fixed_depth(position_from(fen), 2, false);
  EXPECT_EQ(searched.depth, 4);
  EXPECT_TRUE(search::hash_shortcut_armed);

  search::hash_shortcut_armed = true;
  search::ponder_option = true;
  search::previous_search_depth = 20;
  const search::FixedDepthResult pondering = search::search_fixed_depth(position_from(fen), 2, false);
  search::ponder_option = false;
  EXPECT_EQ(pondering.depth, 4) << "a pondering engine never takes the instant move";
}

// A TripleBase stand-in for a white rook against the black king: with Black to move, a
// rook on a7 is a win for White, a rook on a5 a loss, anything else a draw; a position whose
// white king has left e1 is not in the table.  The root (White to move) is a draw.
bool stand_in_ready() { return true; }
bool stand_in_probe(board::Position& p, int& value) {
  using namespace board;
  if (p.board[sq::E1] != W_KING) return false;
  const Bitboard rook = p.piece_bb[W_ROOK];
  value = p.white_to_move ? 0 : (rook & square_bit[sq::A7]) ? -1 : (rook & square_bit[sq::A5]) ? 1 : 0;
  return true;
}

int root_move_count() {
  int n = 0;
  while (search::root_moves[n].word) ++n;
  return n;
}

// A timed search keeps only the root moves that hold the best tablebase result: once a
// winning move turns up, only wins (and moves the table does not know); without one, every
// move but the losing ones.  Analysis keeps every legal move.
TEST_F(SearchTest, TimedRootKeepsTheBestTablebaseResults) {
  struct Case {
    const char* fen;
    int legal, kept;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 15, 1 + 5},   // Ra7 and the five king moves
      {"4k3/8/p7/8/8/8/8/R3K3 w - - 0 1", 13, 13 - 1},  // no win: only Ra5 goes
  };
  const eval::TriplebaseHook saved = eval::triplebase_hook;
  eval::triplebase_hook = {stand_in_ready, stand_in_probe};
  for (const Case& c : cases) {
    fresh_tables();
    search::search_fixed_depth(position_from(c.fen), 1, false);
    EXPECT_EQ(root_move_count(), c.kept) << c.fen;
    fresh_tables();
    search::search_fixed_depth(position_from(c.fen), 1, true);
    EXPECT_EQ(root_move_count(), c.legal) << c.fen;
  }
  eval::triplebase_hook = saved;
}

// After the first iteration a timed search marks the best move as easy when it is forced
// or leads the next move by about 200 centipawns.
TEST_F(SearchTest, EasyMoveAfterTheFirstIteration) {
  struct Case {
    const char* fen;
    bool easy;
  };
  const Case cases[] = {
      {"K7/P7/7P/8/8/8/8/1r2k3 w - - 0 1", true},  // h6h7 is the only move
      {"k7/8/8/3q4/8/8/8/3RK3 w - - 0 1", true},  // Rxd5 wins the queen
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
  };
  for (const Case& c : cases) {
    fresh_tables();
    search::search_fixed_depth(position_from(c.fen), 1, false);
    EXPECT_EQ(search::easy_move, c.easy) << c.fen;
  }
}

// A mate one move below the root costs a deep iteration almost nothing: the mated node gets
// no internal deepening (each deepening search of it, finding no move, deepened twice again,
// so that reaching 100 plies here took hours without making a move).
TEST_F(SearchTest, MateBelowTheRootOfADeepIterationCostsNothing) {
  const search::SearchResult r =
      search::search_fixed_depth(position_from("3K4/8/2q1k3/8/5Bp1/6P1/8/8 b - - 23 1"), 100, false);
  EXPECT_EQ(move_text(r.best_move), "c6d7");
  EXPECT_EQ(r.score, mate_in(1));
  EXPECT_EQ(r.depth, 200);
}

// A stop that arrives before the first root move has a score still leaves a legal move
// to play: the first of the ordered root list.  A node limit of 1 makes the first poll come
// at the first node the search enters, below the first root move.
TEST_F(SearchTest, StopBeforeAnyScoreStillGivesALegalMove) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  search::SearchLimits limits;
  limits.nodes = 1;
  limits.analysis = false;
  const search::SearchResult r = search::run_search(position_from(start), limits);
  EXPECT_EQ(r.nodes, 1u) << "the stop did not come with the first move searched";
  EXPECT_TRUE(board::legal_moves(position_from(start)).contains(r.best_move)) << move_text(r.best_move);
}

// The search's moves count nodes; the board's moves, which every other caller makes, count
// nothing.
TEST_F(SearchTest, SearchMovesCountNodesAndBoardMovesDoNot) {
  board::Position& p = position_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  p.nodes.set(0);
  const board::Move e4 = board::make_move_code(board::sq::E2, board::sq::E4);
  const board::Move e5 = board::make_move_code(board::sq::E7, board::sq::E5);
  board::make_move_uncounted(p, e4);
  board::unmake_move_by_side(p, e4);
  EXPECT_EQ(p.nodes.get(), 0u);
  search::make_search_move<board::WHITE>(p, e4);
  search::make_search_move<board::BLACK>(p, e5);
  search::make_search_null(p);
  search::unmake_search_null(p);
  search::unmake_search_move<board::BLACK>(p, e5);
  search::unmake_search_move<board::WHITE>(p, e4);
  EXPECT_EQ(p.nodes.get(), 3u);
}

// A node limit ends a one-thread search at the same node every time, whatever the machine
// does meanwhile: the polls come at fixed counts of node entries, and the last countdown
// before the limit is cut to the nodes that remain.
TEST_F(SearchTest, NodeLimitEndsAtTheSameNodeEveryTime) {
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  for (const uint64_t nodes : {1000u, 5000u, 20000u}) {
    search::SearchLimits limits;
    limits.nodes = nodes;
    limits.analysis = false;
    fresh_tables();
    const search::SearchResult first = search::run_search(position_from(fen), limits);
    fresh_tables();
    const search::SearchResult second = search::run_search(position_from(fen), limits);
    EXPECT_EQ(first.nodes, second.nodes) << nodes;
    EXPECT_EQ(first.best_move, second.best_move) << nodes;
    EXPECT_GE(first.nodes, nodes);
    EXPECT_LT(first.nodes, nodes + nodes / 10 + 100) << "the search ran far past its limit";
  }
}

// The draw and bound rules at node entry, on the routines themselves.
TEST_F(SearchTest, NodeEntryRules) {
  board::Position& start = position_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // No node below the root gets beyond a mate one ply from the root.
  EXPECT_EQ(search::qsearch<WHITE>(start, board::MATE, 0), board::NODE_SCORE_LIMIT);
  EXPECT_EQ(search::cut_search<WHITE>(start, -board::MATE, 8), -board::NODE_SCORE_LIMIT);
  EXPECT_NE(search::qsearch<WHITE>(start, -1000, 0), 0);

  // The start position again after both knights went out and back: a repetition is a draw.
  board::Position& repeated = position_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves g1f3 g8f6 f3g1 f6g8");
  EXPECT_EQ(search::qsearch<WHITE>(repeated, -1000, 0), 0);
  EXPECT_EQ(search::pv_search<WHITE>(repeated, -1000, 1000, 8, false), 0);

  // Mated at the node's ply, also when the rule-50 counter has run out: the mate given with
  // the hundredth half-move ends the game first.  Only a position that is not mate is drawn.
  board::Position& mated = position_from("7k/6Q1/6K1/8/8/8/8/8 b - - 0 80");
  EXPECT_EQ(search::qsearch_in_check<BLACK>(mated, -29000, 0), -board::MATE);
  EXPECT_EQ(search::pv_qsearch_in_check<BLACK>(mated, -29000, 29000, 0), -board::MATE);
  board::Position& mated_at_100 = position_from("7k/6Q1/6K1/8/8/8/8/8 b - - 100 80");
  EXPECT_EQ(search::qsearch_in_check<BLACK>(mated_at_100, -29000, 0), -board::MATE);
  EXPECT_EQ(search::cut_search_in_check<BLACK>(mated_at_100, -29000, 8), -board::MATE);
  EXPECT_EQ(search::pv_search<BLACK>(mated_at_100, -29000, 29000, 8, true), -board::MATE);
  board::Position& checked_at_100 = position_from("7k/8/8/8/8/8/8/K6R b - - 100 80");
  EXPECT_EQ(search::qsearch_in_check<BLACK>(checked_at_100, -29000, 0), 0);
  EXPECT_EQ(search::cut_search_in_check<BLACK>(checked_at_100, -29000, 8), 0);
}

}  // namespace
}  // namespace search_test
