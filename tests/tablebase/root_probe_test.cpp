// The root probe on generated three-man TotalBases: mating against any defence, the info line
// for wins, draws and losses, the lines of a MultiPV listing, positions it must leave to the
// search, and the switch of the evaluation's TripleBase probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/hooks.h"
#include "board/make_move.h"
#include "generated_tables.h"
#include "search/driver_state.h"
#include "shell/options.h"
#include "shell/tablebase_calls.h"
#include "tablebase/generator/endgame_values.h"
#include "tablebase/probe.h"
#include "tablebase/root_settlement.h"

using namespace tablebase;
using namespace tablebase::gen;
namespace sq = board::sq;

namespace {

const tb_test::GeneratedTables& three_man() {
  static const tb_test::GeneratedTables tables({"KQK", "KRK"});
  tables.install();
  return tables;
}

// The root probe's answer and the line it printed.
struct RootAnswer {
  bool settled;
  board::Move move;
  std::string line;
};
RootAnswer probe_root(board::Position& p) {
  RootAnswer a{false, 0, ""};
  testing::internal::CaptureStdout();
  a.settled = root_tablebase_probe(p, a.move);
  std::fflush(stdout);
  a.line = testing::internal::GetCapturedStdout();
  return a;
}

std::string text_of(board::Move m) {
  std::string t;
  for (int s : {board::move_from(m), board::move_to(m)}) t += char('a' + (s & 7)), t += char('1' + (s >> 3));
  return t;
}

TEST(RootProbe, MatesInKQKAndKRKAgainstAnyDefenceWithinTheDistance) {
  const auto& tables = three_man();
  EXPECT_EQ(tb_test::play_to_mate(tables.set, "KQK", 40, 1), "");
  EXPECT_EQ(tb_test::play_to_mate(tables.set, "KRK", 40, 2), "");
}

TEST(RootProbe, InfoLineScoresWinsDrawsAndLosses) {
  const auto& tables = three_man();
  board::Position& p = tb_test::scratch_position();

  // A win in 6 (11 plies): the quickest successor is a loss in 5.
  EndgameBoard b;
  ASSERT_TRUE(tb_test::find_position(tables.set, "KQK", WHITE_SIDE,
                                     [](uint8_t v, const EndgameBoard&) { return v == value_at_ply(11); }, b));
  tb_test::set_from_board(p, b);
  RootAnswer a = probe_root(p);
  ASSERT_TRUE(a.settled);
  EXPECT_EQ(a.line, "info depth 0 score mate 6 pv " + text_of(a.move) + "\n");
  board::make_move_uncounted(p, a.move);
  EXPECT_EQ(int(lookup_value(tables.set, tb_test::board_of_position(p))), int(value_at_ply(10)));

  // A loss in 6 for Black: the longest resistance leaves White a mate in 6.
  ASSERT_TRUE(tb_test::find_position(tables.set, "KQK", BLACK_SIDE,
                                     [](uint8_t v, const EndgameBoard&) { return v == value_at_ply(12); }, b));
  tb_test::set_from_board(p, b);
  a = probe_root(p);
  ASSERT_TRUE(a.settled);
  EXPECT_EQ(a.line, "info depth 0 score mate -6 pv " + text_of(a.move) + "\n");

  // A draw: the first drawing move in the search's order, here the capture of the rook.
  tb_test::set_pieces(p, {{board::W_KING, sq::E1}, {board::W_ROOK, sq::H8}, {board::B_KING, sq::G7}}, false);
  a = probe_root(p);
  ASSERT_TRUE(a.settled);
  EXPECT_EQ(a.line, "info depth 0 score cp 0 pv g7h8\n");
}

TEST(RootProbe, CastlingRightsAndManyMenAreLeftToTheSearch) {
  three_man();
  board::Position& p = tb_test::scratch_position();
  for (const char* fen : {"4k3/8/8/8/8/8/8/4K2R w K - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}) {
    tb_test::set_fen(p, fen);
    const RootAnswer a = probe_root(p);
    EXPECT_FALSE(a.settled) << fen;
    EXPECT_EQ(a.line, "") << fen;
  }
  // The same rook ending without the right is settled.
  tb_test::set_fen(p, "4k3/8/8/8/8/8/8/4K2R w - - 0 1");
  EXPECT_TRUE(probe_root(p).settled);
}

TEST(RootProbe, AMateTheFiftyMoveRuleMayComeBeforeIsLeftToTheSearch) {
  // Mate in 8 for White (15 plies): settled while the half-move clock leaves room for them.
  three_man();
  board::Position& p = tb_test::scratch_position();
  struct Case {
    const char* fen;
    const char* line;  // "" when left to the search
  };
  const Case cases[] = {
      {"8/8/8/3k4/8/8/8/QK6 w - - 0 80", "info depth 0 score mate 8 pv "},
      {"8/8/8/3k4/8/8/8/QK6 w - - 85 80", "info depth 0 score mate 8 pv "},
      {"8/8/8/3k4/8/8/8/QK6 w - - 86 80", ""},
      {"8/8/8/3k4/8/8/8/QK6 w - - 99 80", ""},
      // Mated in 8 (16 plies) for Black.
      {"8/8/8/3k4/8/8/8/1K2Q3 b - - 84 80", "info depth 0 score mate -8 pv "},
      {"8/8/8/3k4/8/8/8/1K2Q3 b - - 85 80", ""},
      // A draw stays a draw whatever the clock says.
      {"4k3/8/8/8/8/8/8/4Kr2 w - - 99 80", "info depth 0 score cp 0 pv e1f1\n"},
  };
  for (const Case& c : cases) {
    tb_test::set_fen(p, c.fen);
    const RootAnswer a = probe_root(p);
    EXPECT_EQ(a.settled, *c.line != 0) << c.fen;
    EXPECT_EQ(a.line.substr(0, std::string(c.line).size()), c.line) << c.fen << a.line;
  }
}

// With MultiPV the settled root lists its best moves in order, each with its own score by
// the tables (and with UCI_ShowWDL the sure result behind it); every probe that gave a
// value counts as a tablebase hit.
TEST(RootProbe, MultiPvListsTheSettledMovesInOrderOfTheirScores) {
  three_man();
  board::Position& p = tb_test::scratch_position();
  struct Setting {
    Setting() { search::multipv_option = 4, shell::show_wdl = true; }
    ~Setting() { search::multipv_option = 1, shell::show_wdl = false; }
  } four_lines_with_wdl;

  tb_test::set_fen(p, "8/8/8/3k4/8/8/8/QK6 w - - 0 80");
  const uint64_t hits = p.tb_hits.get();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(shell::root_tablebase_probe(p));
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(p.tb_hits.get(), hits);
  const std::regex form("info multipv (\\d) depth 0 score (mate (-?\\d+)|cp 0) wdl (\\d+ \\d+ \\d+) pv (\\S+)");
  std::vector<std::string> moves;
  int previous_mate = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    EXPECT_EQ(std::stoi(m[1]), int(moves.size()) + 1) << line;
    moves.push_back(m[5]);
    // The quickest mate first (a draw would come after every mate).
    ASSERT_TRUE(m[3].matched) << line;
    EXPECT_GE(std::stoi(m[3]), previous_mate) << line;
    previous_mate = std::stoi(m[3]);
    EXPECT_EQ(m[4], "1000 0 0") << line;
  }
  ASSERT_EQ(moves.size(), 4u) << out;
  EXPECT_EQ(text_of(search::best_move), moves[0]);
  EXPECT_EQ(std::set<std::string>(moves.begin(), moves.end()).size(), 4u) << out;

  // Taking the rook draws; every other king move loses.
  tb_test::set_fen(p, "4k3/8/8/8/8/8/8/4Kr2 w - - 0 80");
  search::multipv_option = 2;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(shell::root_tablebase_probe(p));
  std::fflush(stdout);
  const std::string draw = testing::internal::GetCapturedStdout();
  EXPECT_EQ(draw.substr(0, draw.find('\n')), "info multipv 1 depth 0 score cp 0 wdl 0 1000 0 pv e1f1");
  EXPECT_NE(draw.find("info multipv 2 depth 0 score mate -"), std::string::npos) << draw;
  EXPECT_NE(draw.find(" wdl 0 0 1000 pv "), std::string::npos) << draw;
}

// go searchmoves narrows a settled root as it narrows a searched one: the best listed move is
// played, with its own distance, however much quicker an unlisted move mates.
TEST(RootProbe, SearchmovesNarrowTheSettledRoot) {
  three_man();
  board::Position& p = tb_test::scratch_position();
  tb_test::set_fen(p, "8/8/8/3k4/8/8/8/QK6 w - - 0 80");
  RootRanking all;
  ASSERT_TRUE(rank_root_moves(p, RootScores::ALL_EXACT, all));
  ASSERT_GE(all.count, 3);
  const ScoredRootMove& slow = all.moves[all.count - 1];
  const ScoredRootMove& quicker = all.moves[all.count - 2];
  ASSERT_NE(slow.score, all.moves[0].score);
  struct Narrowed {
    Narrowed(board::Move a, board::Move b) {
      search::analysis_mode = search::searchmoves_given = true;
      search::searchmoves_list[0] = a, search::searchmoves_list[1] = b, search::searchmoves_list[2] = 0;
    }
    ~Narrowed() { search::analysis_mode = search::searchmoves_given = false; }
  } listed(slow.move, quicker.move);

  for (int lines : {1, 3}) {
    search::multipv_option = lines;
    testing::internal::CaptureStdout();
    const bool settled = shell::root_tablebase_probe(p);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    search::multipv_option = 1;
    ASSERT_TRUE(settled) << lines;
    EXPECT_EQ(search::best_move, quicker.move) << out;
    EXPECT_NE(out.find("pv " + text_of(quicker.move) + "\n"), std::string::npos) << out;
    // Two lines at most: only two moves are listed.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), lines == 1 ? 1 : 2) << out;
    EXPECT_EQ(out.find("pv " + text_of(all.moves[0].move) + "\n"), std::string::npos) << out;
  }
}

uint64_t key_seen_by_evaluation = 0;

TEST(RootProbe, ExactRootScoreSwitchesTheTripleBaseEvaluationOff) {
  three_man();
  board::Position& p = tb_test::scratch_position();
  tb_test::set_fen(p, "4k3/8/8/8/8/8/8/4K2R w - - 0 1");
  const uint64_t key = p.state->key;
  const auto saved = board::setup_evaluate_hook;
  for (bool exact : {true, false}) {
    board::setup_evaluate_hook = exact ? +[](board::Position& q) {
      board::compute_attacks(q);
      key_seen_by_evaluation = q.state->key;
      q.state->eval_exact = 1;
    } : +[](board::Position& q) {
      board::compute_attacks(q);
      key_seen_by_evaluation = q.state->key;
    };
    triplebase_eval_allowed = true;
    probe_root(p);
    EXPECT_EQ(triplebase_eval_allowed.load(), !exact);
    // The evaluation saw another key, so its cache could not answer; the key is back.
    EXPECT_EQ(key_seen_by_evaluation, key ^ 0xFA73E65B089C41D2ULL);
    EXPECT_EQ(p.state->key, key);
  }
  board::setup_evaluate_hook = saved;
  triplebase_eval_allowed = true;
}

}  // namespace
