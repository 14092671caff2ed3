// The root probe on generated three-man TotalBases: mating against any defence, the info line
// for wins and losses, the lines of a MultiPV listing, positions it leaves to the search and
// the moves it leaves the search to choose among, and the switch of the evaluation's
// TripleBase probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/hooks.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "generated_tables.h"
#include "search/driver_state.h"
#include "search/search_start.h"
#include "shell/options.h"
#include "shell/position_command.h"
#include "shell/tablebase_calls.h"
#include "tablebase/generator/endgame_values.h"
#include "tablebase/probe.h"
#include "tablebase/root_settlement.h"

using namespace tablebase;
using namespace tablebase::gen;
namespace sq = board::sq;

namespace {

const tb_test::GeneratedTables& three_man() {
  static const tb_test::GeneratedTables tables({"KQK", "KRK", "KPK"});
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

  // A draw is left to the search.
  tb_test::set_pieces(p, {{board::W_KING, sq::E1}, {board::W_ROOK, sq::H8}, {board::B_KING, sq::G7}}, false);
  a = probe_root(p);
  EXPECT_FALSE(a.settled);
  EXPECT_EQ(a.line, "");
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

// What the root probe of a search does with a root the tables know: play its best move at
// once, or leave it to the search, with the moves the search may choose among.  Each row is
// a game (a FEN record and moves) searched on the clock or in analysis, prepared as the
// search driver prepares it.
enum class Left { PLAYED, EVERY_MOVE, WINNING_MOVES, LISTED };
struct RootCase {
  const char* game;
  bool analysis;
  Left left;
  const char* text;  // PLAYED: the start of the line; LISTED: the moves, in any order
};

const RootCase root_cases[] = {
    // Mate in 8 for White (15 plies): played while the half-move clock leaves room for them,
    // else the search chooses among the winning moves (none resets the clock here).
    {"8/8/8/3k4/8/8/8/QK6 w - - 0 80", false, Left::PLAYED, "info depth 0 score mate 8 pv "},
    {"8/8/8/3k4/8/8/8/QK6 w - - 85 80", false, Left::PLAYED, "info depth 0 score mate 8 pv "},
    {"8/8/8/3k4/8/8/8/QK6 w - - 86 80", false, Left::WINNING_MOVES, ""},
    {"8/8/8/3k4/8/8/8/QK6 w - - 99 80", false, Left::WINNING_MOVES, ""},
    // Mate in 13 (25 plies) beyond the limit: of the winning moves, those that reset the clock.
    {"4k3/8/4K3/8/8/8/4P3/8 w - - 80 80", false, Left::LISTED, "e2e3 e2e4"},
    // Mated in 8 (16 plies) for Black: the longest defence, or every move for the search.
    {"8/8/8/3k4/8/8/8/1K2Q3 b - - 84 80", false, Left::PLAYED, "info depth 0 score mate -8 pv "},
    {"8/8/8/3k4/8/8/8/1K2Q3 b - - 85 80", false, Left::EVERY_MOVE, ""},
    // A draw, whatever the clock says: the drawing moves, not the first of them in root order.
    {"4k3/8/8/8/8/8/8/4Kr2 w - - 99 80", false, Left::LISTED, "e1f1"},
    {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 80", false, Left::LISTED, "e8d7 e8e7 e8f7"},
    // A move back to a position of the game draws by repetition, as in the search: on the
    // clock one earlier occurrence is enough, in analysis two are needed.
    {"1k6/8/8/4K3/8/8/8/7R b - - 0 1 moves b8a8 h1h2 a8b7 h2h1 b7a8 h1h2 a8b8 h2h1", false, Left::LISTED,
     "b8a8"},
    {"1k6/8/8/4K3/8/8/8/7R b - - 0 1 moves b8a8 h1h2 a8b7 h2h1 b7a8 h1h2 a8b8 h2h1", true, Left::LISTED,
     "b8a8"},
    {"1k6/8/8/4K3/8/8/8/7R b - - 0 1 moves b8a8 h1h2 a8b8 h2h1", false, Left::LISTED, "b8a8"},
    {"1k6/8/8/4K3/8/8/8/7R b - - 0 1 moves b8a8 h1h2 a8b8 h2h1", true, Left::PLAYED,
     "info depth 0 score mate -"},
};

std::set<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

TEST(RootProbe, PlaysTheBestMoveOrLeavesTheSearchItsChoices) {
  const auto& tables = three_man();
  board::Position& game = tb_test::scratch_position();
  for (const RootCase& c : root_cases) {
    SCOPED_TRACE(std::string(c.game) + (c.analysis ? " (analysis)" : ""));
    shell::position_command(game, ("fen " + std::string(c.game)).c_str());
    search::SearchLimits limits;
    limits.analysis = c.analysis;
    search::prepare_search(game, limits, 0);
    board::Position& root = search::root_record();
    testing::internal::CaptureStdout();
    const bool played = shell::root_tablebase_probe(root);
    std::fflush(stdout);
    const std::string line = testing::internal::GetCapturedStdout();
    search::analysis_mode = false;

    std::set<std::string> choices;
    for (int i = 0; search::tablebase_root_moves[i]; ++i) choices.insert(text_of(search::tablebase_root_moves[i]));
    EXPECT_EQ(played, c.left == Left::PLAYED);
    if (c.left == Left::PLAYED) {
      EXPECT_EQ(line.substr(0, std::strlen(c.text)), c.text) << line;
      EXPECT_TRUE(choices.empty());
      continue;
    }
    EXPECT_EQ(line, "");
    std::set<std::string> expected = words_of(c.text);
    if (c.left == Left::WINNING_MOVES) {
      // By the generator's values, not the files'.
      for (const board::Move m : board::legal_moves(root)) {
        board::make_move_uncounted(root, m);
        if (is_loss(lookup_value(tables.set, tb_test::board_of_position(root)))) expected.insert(text_of(m));
        board::unmake_move_by_side(root, m);
      }
      ASSERT_FALSE(expected.empty());
    }
    EXPECT_EQ(choices, expected);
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

  // A move back to the position of two moves ago repeats it: listed as the draw it is, after
  // every mate.
  shell::position_command(p, "fen 8/8/8/3k4/8/8/8/QK6 w - - 0 80 moves a1a2 d5d4 a2a1 d4d5");
  search::multipv_option = search::MAX_MULTIPV;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(shell::root_tablebase_probe(p));
  std::fflush(stdout);
  const std::string all = testing::internal::GetCapturedStdout();
  const size_t repeating = all.find(" depth 0 score cp 0 wdl 0 1000 0 pv a1a2\n");
  ASSERT_NE(repeating, std::string::npos) << all;
  EXPECT_EQ(all.find("score mate", repeating), std::string::npos) << all;
  EXPECT_EQ(all.rfind("info multipv 1 depth 0 score mate ", 0), 0u) << all;

  // The lost side's lines: the longest defences first, each a sure loss.
  tb_test::set_fen(p, "8/8/8/3k4/8/8/8/1K2Q3 b - - 0 80");
  search::multipv_option = 2;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(shell::root_tablebase_probe(p));
  std::fflush(stdout);
  const std::string lost = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lost.rfind("info multipv 1 depth 0 score mate -8 wdl 0 0 1000 pv ", 0), 0u) << lost;
  EXPECT_NE(lost.find("info multipv 2 depth 0 score mate -"), std::string::npos) << lost;
}

// go searchmoves narrows a settled root as it narrows a searched one: the best listed move is
// played, with its own distance, however much quicker an unlisted move mates.
TEST(RootProbe, SearchmovesNarrowTheSettledRoot) {
  three_man();
  board::Position& p = tb_test::scratch_position();
  tb_test::set_fen(p, "8/8/8/3k4/8/8/8/QK6 w - - 0 80");
  RootRanking all;
  ASSERT_TRUE(rank_root_moves(p, RootScores::ALL_EXACT, all));
  // The two slowest mates (the queen moves that hang the queen draw).
  int slowest = all.count - 1;
  while (slowest > 0 && all.moves[slowest].score <= 0) --slowest;
  ASSERT_GE(slowest, 2);
  const ScoredRootMove& slow = all.moves[slowest];
  const ScoredRootMove& quicker = all.moves[slowest - 1];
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
