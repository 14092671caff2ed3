// MultiPV: the N best root moves of every iteration, at fixed depths on one thread.  Each
// line is searched as exactly as the first, so the lines come out with distinct moves and
// scores that do not rise; the first line is the search's answer; and with one line the
// search is the one it always was, report for report.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/legal_moves.h"
#include "search/benchmark_positions.h"
#include "search/driver_state.h"
#include "search/fixed_depth.h"
#include "search/hooks.h"
#include "search_fixture.h"

namespace search_test {
namespace {

struct Line {
  std::string move;
  int score, alpha, beta, depth;
};

class MultiPv : public SearchTest {
 protected:
  void TearDown() override {
    search::multipv_option = 1;
    search::searchmoves_given = false;
  }
  // The lines of the last iteration of a fixed-depth search with `lines` lines.
  std::vector<Line> search_lines(const std::string& fen, int plies, int lines,
                                 const std::vector<board::Move>& searchmoves = {}) {
    search::multipv_option = lines;
    search::SearchLimits limits;
    limits.depth = plies;
    limits.searchmoves_given = !searchmoves.empty();
    limits.searchmoves = searchmoves;
    result = search::run_search(position_from(fen), limits);
    std::vector<Line> out;
    for (int i = 0; i < search::multipv_lines; ++i) {
      const search::PvLine& l = search::finished_lines[i];
      out.push_back({move_text(l.move), l.score, l.alpha, l.beta, l.depth});
    }
    return out;
  }
  search::FixedDepthResult result{};
};

// Positions of the benchmark: an opening, middlegames, an ending.
const int BENCHMARK_SAMPLE[] = {0, 3, 7, 11, 15};

TEST_F(MultiPv, LinesHaveDistinctMovesAndScoresThatDoNotRise) {
  for (const int lines : {3, 5})
    for (const int index : BENCHMARK_SAMPLE) {
      fresh_tables();
      const char* fen = search::BENCHMARK_FENS[index];
      const std::vector<Line> got = search_lines(fen, 8, lines);
      ASSERT_EQ(int(got.size()), lines) << fen;
      std::set<std::string> legal;
      for (const board::Move m : board::legal_moves(position_from(fen))) legal.insert(move_text(m));
      std::set<std::string> seen;
      for (size_t k = 0; k < got.size(); ++k) {
        const Line& l = got[k];
        EXPECT_TRUE(legal.count(l.move)) << fen << " line " << k + 1 << ": " << l.move;
        EXPECT_TRUE(seen.insert(l.move).second)
            << fen << " line " << k + 1 << " repeats " << l.move;
        EXPECT_EQ(l.depth, 16) << fen;
        // An exact score, not a bound, like the first line's.
        EXPECT_LT(l.alpha, l.score) << fen << " line " << k + 1;
        EXPECT_LT(l.score, l.beta) << fen << " line " << k + 1;
        if (k > 0) {
          EXPECT_LE(l.score, got[k - 1].score) << fen << " line " << k + 1;
        }
      }
      EXPECT_EQ(move_text(result.best_move), got[0].move) << fen;
      EXPECT_EQ(result.score, got[0].score) << fen;
    }
}

// The first line is what the search with one line finds at the same depth.  Exactly so
// while the other lines have not yet left entries in the tables (the first iteration, and
// the second, whose moves all get the full window); deeper, their entries change what the
// first line's search prunes, and only a best move that stands out is sure to be the same.
TEST_F(MultiPv, FirstLineIsTheOneLineSearch) {
  const auto compare = [this](const char* fen, int plies, bool same_score) {
    fresh_tables();
    search_lines(fen, plies, 1);
    const search::FixedDepthResult single = result;
    fresh_tables();
    const std::vector<Line> lines = search_lines(fen, plies, 3);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].move, move_text(single.best_move)) << fen << " at " << plies;
    if (same_score) {
      EXPECT_EQ(lines[0].score, single.score) << fen << " at " << plies;
    }
    EXPECT_EQ(lines[0].depth, single.depth) << fen;
  };
  for (const char* fen : search::BENCHMARK_FENS) compare(fen, 2, true);
  compare("k7/8/8/3q4/8/8/8/3RK3 w - - 0 1", 9, false);                        // the queen hangs
  compare("q3k3/8/8/1N6/8/8/PPP5/4K3 w - - 0 1", 9, false);                    // a knight fork
  compare("k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", 9, true);  // mate in 3
}

// One mate in one (Qb4), one mate in two (Qb7+) and several in three: the lines list them
// in that order, with their mate scores.
TEST_F(MultiPv, MatesInOneTwoAndThreeInThatOrder) {
  const std::vector<Line> lines = search_lines("8/4Q3/8/8/3R4/1k6/5K2/1B6 w - - 0 1", 8, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].move, "e7b4");
  EXPECT_EQ(lines[1].move, "e7b7");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(lines[k].score, mate_in(k + 1)) << "line " << k + 1;
}

TEST_F(MultiPv, MoreLinesThanMovesGiveOneLinePerMove) {
  // The king in the corner has three moves.
  const char* fen = "k7/8/8/8/8/8/8/4K2R b - - 0 1";
  const std::vector<Line> lines = search_lines(fen, 6, 10);
  std::set<std::string> moves;
  for (const Line& l : lines) moves.insert(l.move);
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(moves, (std::set<std::string>{"a8a7", "a8b7", "a8b8"}));
}

TEST_F(MultiPv, SearchmovesBoundTheLines) {
  const char* fen = "k7/8/8/3q4/8/8/8/3RK3 w - - 0 1";
  const std::vector<Line> lines = search_lines(
      fen, 6, 3,
      {board::move_from_text(position_from(fen), "d1d2"), board::move_from_text(position_from(fen), "e1f2")});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::set<std::string>({lines[0].move, lines[1].move}),
            (std::set<std::string>{"d1d2", "e1f2"}));
}

// With one line, the reports and the work of a search are exactly those of the search
// before MultiPV existed: every new best move and every pass reported as it happens (move,
// score, "-" for a fail low and "+" for a fail high), the same nodes, never a report of
// lines.  The texts were recorded from that search (and the nodes since the root's list of
// legal moves no longer counts its moves as nodes): analysis and timed, opening, middlegame
// and mate.
std::string reports;
void record_report(board::Position&, board::Move m, int, int alpha, int score, int beta) {
  reports += move_text(m) + " " + std::to_string(score) +
             (score <= alpha  ? "-"
              : score >= beta ? "+"
                              : "") +
             ";";
}
void record_lines(board::Position&, bool) { reports += "lines;"; }

TEST_F(MultiPv, OneLineReportsAsBefore) {
  struct Case {
    const char* fen;
    int plies;
    bool analysis;
    uint64_t nodes;
    const char* reports;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 10, true, 28842,
       "h2h4 1;g2g4 6;e2e4 29;g1f3 58;g1f3 58;g1f3 19;g1f3 19;g1f3 19;g1f3 19;g1f3 19;g1f3 19;g1f3 "
       "6;g1f3 6;g1f3 6;g1f3 6;g1f3 7;g1f3 7;g1f3 7;g1f3 7;g1f3 7;g1f3 7;g1f3 15+;g1f3 19;g1f3 "
       "19;"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 9, true, 175359,
       "e2a6 73;e2a6 73;e2a6 -8;e2a6 -8;e2a6 -25;d5e6 -18;d5e6 -18;d5e6 -18;d5e6 -18;d5e6 -65;e2a6 "
       "-35;e2a6 -35;e2a6 -40;e2a6 -40;e2a6 -48-;e2a6 -56-;e2a6 -64;e2a6 -64;e2a6 -72-;e2a6 "
       "-75;e2a6 -75;e2a6 -67+;e2a6 -83-;e2a6 -95-;e2a6 -90;e2a6 -90;"},
      {"rnb2r2/p1p2pk1/1p1pqn1p/P7/Q1PPp1pP/2P3P1/4PPB1/1RB1K1NR b K - 3 18", 10, false, 158325,
       "b6a5 -54;c8d7 -32;c8b7 -23;c8b7 -23;c8b7 -18;c8d7 5;c8d7 5;c8d7 5;c8d7 5;c8d7 5;c8d7 "
       "5;c8d7 5;c8d7 5;c8d7 4;c8d7 4;c8d7 -1;c8d7 -1;c8d7 7+;c8d7 11;c8d7 11;c8d7 3-;c8d7 6;c8d7 "
       "6;c8d7 0;c8a6 14+;c8a6 22+;c8a6 32;c8a6 32;"},
      {"k4r2/1R4pb/1pQp1n1p/3P4/5p1P/3P2P1/r1q1R2K/8 w - - 0 1", 8, true, 3824,
       "e2c2 -272;e2c2 -272;e2c2 -272;e2c2 -272;e2c2 -167;e2c2 -167;e2c2 -167;e2c2 -167;e2c2 "
       "-172;b7g7 -58;b7b6 29995;b7b6 29995;b7b6 29995;b7b6 29995;b7b6 29995;b7b6 29995;b7b6 "
       "29995;b7b6 29995;"},
      {"r1br2k1/pp4p1/4p1Bp/4P3/2Rp3N/4n1P1/PP2P2P/R5K1 w - - 8 31", 9, false, 13993,
       "c4c8 -291;g6d3 -186;c4c7 -21;c4c7 -21;c4c7 -15;c4c7 -15;c4c7 -15;c4c7 -15;c4c7 -15;c4c7 "
       "-15;c4c7 0;c4c7 0;c4c7 0;c4c7 0;c4c7 0;c4c7 0;c4c7 0;c4c7 0;c4c7 8+;c4c7 12;c4c7 12;"},
  };
  const auto saved_pv = search::print_pv_info_hook;
  const auto saved_lines = search::print_lines_hook;
  search::print_pv_info_hook = record_report;
  search::print_lines_hook = record_lines;
  for (const Case& c : cases) {
    fresh_tables();
    reports.clear();
    const search::FixedDepthResult r =
        search::search_fixed_depth(position_from(c.fen), c.plies, c.analysis);
    EXPECT_EQ(r.nodes, c.nodes) << c.fen;
    EXPECT_EQ(reports, c.reports) << c.fen;
  }
  search::print_pv_info_hook = saved_pv;
  search::print_lines_hook = saved_lines;
}

}  // namespace
}  // namespace search_test
