// The engine's probes against the generator: for every position of generated endings,
// probe_totalbase and probe_triplebase must give what the retrograde analysis found, through
// files of both block units, symmetries and captures resolved by the probe.  Each four-man
// test also checks what the engine does with the same files (root moves, searches), since
// generating them is the expensive part.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../support/engine_process.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "generated_tables.h"
#include "shell/fen_text.h"
#include "tablebase/generator/endgame_board.h"
#include "tablebase/generator/endgame_values.h"
#include "tablebase/generator/node_space.h"
#include "tablebase/probe.h"
#include "tablebase/root_settlement.h"

using namespace tablebase;
using namespace tablebase::gen;

namespace {

struct Disagreements {
  uint64_t checked = 0, totalbase = 0, triplebase = 0;
  std::string first;  // the first few positions that disagree
  void note(const char* family, const EndgameBoard& b, int expected, int got, bool found) {
    if (first.size() > 600) return;
    std::ostringstream s;
    s << family << " side " << int(b.side) << " kings " << int(b.king[0]) << "," << int(b.king[1]) << " pieces";
    for (int i = 0; i < b.count; ++i) s << " " << int(b.code[i]) << "@" << int(b.square[i]);
    s << ": expected " << expected << ", got " << (found ? std::to_string(got) : "nothing") << "\n";
    first += s.str();
  }
};

// Which boards of a node are probed: the node's own, and every image of it under the board's
// symmetries or one picked at random.
enum class Images { ALL, ONE_MORE, NONE };

// Probes the positions of one ending, every node of the generator's table.
Disagreements probe_ending(const tb_test::GeneratedTables& tables, const char* ending, Images images_probed) {
  Material m;
  EXPECT_TRUE(parse_material(ending, m));
  if (!is_canonical(m)) m = colour_flipped(m);
  const SolvedTable* table = tables.set.find(m);
  EXPECT_NE(table, nullptr) << ending;
  Disagreements d;
  if (!table) return d;
  board::Position& p = tb_test::scratch_position();
  std::mt19937 rng(12345);
  EndgameBoard images[8];
  for (uint64_t node = 0; node < table->space.count; ++node) {
    const uint8_t v = table->value[node];
    if (v == VALUE_ILLEGAL) continue;
    const int n = symmetric_images(table->space, board_of(table->space, node), images);
    const bool all_images = images_probed == Images::ALL;
    for (int k = 0; k < (all_images ? n : images_probed == Images::ONE_MORE ? 2 : 1); ++k) {
      const EndgameBoard& b = all_images || k == 0 ? images[k] : images[1 + rng() % (n - 1)];
      tb_test::set_from_board(p, b);
      ++d.checked;
      int got = 0;
      bool found = probe_totalbase(p, got);
      if (!found || got != tb_test::expected_totalbase(v)) {
        ++d.totalbase;
        d.note("TotalBase", b, tb_test::expected_totalbase(v), got, found);
      }
      found = probe_triplebase(p, got);
      if (!found || got != tb_test::expected_triplebase(v)) {
        ++d.triplebase;
        d.note("TripleBase", b, tb_test::expected_triplebase(v), got, found);
      }
    }
  }
  return d;
}

void expect_agreement(const tb_test::GeneratedTables& tables, const char* ending, Images images) {
  const Disagreements d = probe_ending(tables, ending, images);
  EXPECT_GT(d.checked, 0u) << ending;
  EXPECT_EQ(d.totalbase, 0u) << ending << "\n" << d.first;
  EXPECT_EQ(d.triplebase, 0u) << ending << "\n" << d.first;
}

// The root settlement of the ending's positions, either side to move (check_root_settlement).
tb_test::RootCheck expect_optimal_roots(const tb_test::GeneratedTables& tables, const char* ending) {
  const tb_test::RootCheck c = tb_test::check_root_settlement(tables, ending);
  EXPECT_GT(c.through_files, c.detailed / 2) << ending;
  EXPECT_EQ(c.failures, "") << ending;
  return c;
}

TEST(ProbeAgreement, ThreeManEndingsInEverySymmetricImage) {
  // Small blocks: these tables span several chunks of 65536 positions.
  const tb_test::GeneratedTables tables({"KQK", "KRK", "KPK"}, SMALL_BLOCK_UNIT);
  for (const char* e : {"KQK", "KRK", "KPK", "KKQ", "KKP", "KBK", "KNK"}) expect_agreement(tables, e, Images::ALL);
  // Every KPK root, under-promotions among the best moves.
  EXPECT_GT(expect_optimal_roots(tables, "KPK").under_promotions, 0u);
}

// The move the engine's search chooses in the position, with the TripleBases of the session.
board::Move searched_move(test_support::EngineProcess& engine, board::Position& p) {
  engine.send("position fen " + shell::fen_of(p));
  engine.send("go depth 8");
  const std::vector<std::string> lines = engine.read_until_prefix("bestmove");
  if (lines.empty() || lines.back().compare(0, 9, "bestmove ") != 0) return 0;
  return board::move_from_text(p, lines.back().c_str() + 9);
}

// With a TripleBase root the search scores its moves by the normal evaluation, and the
// TripleBases filter the root moves: from a won position only winning moves remain, from a
// drawn one no losing move.  So the move chosen keeps the root's result class.
void expect_searches_keep_the_class(const tb_test::GeneratedTables& tables, const char* ending) {
  test_support::EngineProcess engine;
  engine.send("uci");
  engine.read_until_prefix("uciok");
  engine.send("setoption name Threads value 2");
  engine.send("setoption name LurraTripleBaseDir value " + tables.triplebase_dir);
  const std::vector<std::string> loaded = engine.read_until_prefix("info string ", std::chrono::seconds(60));
  ASSERT_FALSE(loaded.empty());
  board::Position& p = tb_test::scratch_position();
  for (int side : {WHITE_SIDE, BLACK_SIDE})
    for (bool win : {true, false})
      for (uint64_t n : {100, 20000}) {
        EndgameBoard b;
        auto pick = [win](uint8_t v, const EndgameBoard&) {
          return win ? is_win(v) && plies_to_mate(v) >= 9 : v == VALUE_DRAW;
        };
        if (!tb_test::find_position(tables.set, ending, side, pick, b, n)) continue;
        tb_test::set_from_board(p, b);
        const board::Move m = searched_move(engine, p);
        ASSERT_NE(m, 0) << ending;
        board::make_move_uncounted(p, m);
        const uint8_t after = lookup_value(tables.set, tb_test::board_of_position(p));
        if (win)
          EXPECT_TRUE(is_loss(after)) << ending << " " << shell::fen_of(p);
        else
          EXPECT_EQ(int(after), int(VALUE_DRAW)) << ending << " " << shell::fen_of(p);
      }
}

TEST(ProbeAgreement, KBNKWithLargeBlocksAndTheRootProbeMates) {
  const tb_test::GeneratedTables tables({"KBNK"}, LARGE_BLOCK_UNIT);
  expect_agreement(tables, "KBNK", Images::ONE_MORE);
  expect_optimal_roots(tables, "KBNK");
  EXPECT_EQ(tb_test::play_to_mate(tables.set, "KBNK", 10, 3), "");

  // A four-man win in 5 moves (9 plies) is reported as a mate score.
  EndgameBoard b;
  ASSERT_TRUE(tb_test::find_position(tables.set, "KBNK", WHITE_SIDE,
                                     [](uint8_t v, const EndgameBoard&) { return v == value_at_ply(9); }, b));
  board::Position& p = tb_test::scratch_position();
  tb_test::set_from_board(p, b);
  board::Move move = 0;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(root_tablebase_probe(p, move));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout().substr(0, 29), "info depth 0 score mate 5 pv ");
}

// A won position where a capture wins but a quiet move mates sooner.
bool capture_beside_quicker_mate(const EndgameSet& set, uint8_t v, const EndgameBoard& b) {
  if (!is_win(v)) return false;
  EndgameMove moves[MAX_GEN_MOVES];
  EndgameBoard after[MAX_GEN_MOVES];
  const int n = generate_moves(b, moves, after);
  int capture_plies = 1000, quiet_plies = 1000;
  for (int k = 0; k < n; ++k) {
    const uint8_t s = value_for_mover(lookup_value(set, after[k]));
    if (!is_win(s)) continue;
    int& best = moves[k].captured >= 0 ? capture_plies : quiet_plies;
    best = std::min(best, plies_to_mate(s));
  }
  return capture_plies < 1000 && quiet_plies < capture_plies;
}

// Damaged copies of the KQKR files (50 bytes flipped in COMP.KQKR, 200 in COMP.KRKQ, as a
// failing disk might): every answer the probes and the root give must still be right, the
// damaged blocks unknown, each damaged file named once; the engine itself plays no wrong
// move from them.
void expect_damage_never_misleads(const tb_test::GeneratedTables& tables) {
  tb_test::TempDir copy;
  std::filesystem::copy(tables.totalbase_dir, copy.path, std::filesystem::copy_options::recursive);
  std::mt19937 rng(99);
  for (auto [name, flips] : {std::pair{"COMP.KQKR", 50}, std::pair{"COMP.KRKQ", 200}}) {
    const std::string path = copy.path + "/4/" + name;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const uint64_t size = std::filesystem::file_size(path);
    for (int i = 0; i < flips; ++i) {
      const std::streamoff at = std::streamoff(rng() % size);
      f.seekg(at);
      const char c = char(f.get() ^ (1 << (rng() % 8)));
      f.seekp(at);
      f.put(c);
    }
  }
  testing::internal::CaptureStdout();
  tablebase::init_tablebases();
  tablebase::register_totalbase_directories(copy.path);
  Material m;
  ASSERT_TRUE(parse_material("KQKR", m));
  const SolvedTable* table = tables.set.find(m);
  board::Position& p = tb_test::scratch_position();
  uint64_t unknown = 0, wrong = 0, settled = 0, misplayed = 0;
  for (uint64_t node = 0; node < table->space.count; ++node) {
    const uint8_t v = table->value[node];
    if (v == VALUE_ILLEGAL) continue;
    tb_test::set_from_board(p, board_of(table->space, node));
    int got = 0;
    if (!probe_totalbase(p, got)) ++unknown;
    else wrong += got != tb_test::expected_totalbase(v);
    if (node % 61) continue;
    tablebase::RootRanking ranking;
    if (!tablebase::rank_root_moves(p, tablebase::RootScores::BEST_EXACT, ranking)) continue;
    ++settled;
    board::make_move_uncounted(p, ranking.moves[0].move);
    misplayed += value_for_mover(lookup_value(tables.set, tb_test::board_of_position(p))) != v;
    board::unmake_move_by_side(p, ranking.moves[0].move);
  }
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(misplayed, 0u);
  EXPECT_GT(unknown, 0u);
  EXPECT_GT(settled, 0u);
  for (const char* name : {"KQKR", "KRKQ"}) {
    const std::string named = std::string("info string TotalBase ") + name + ": block ";
    const size_t first = out.find(named);
    EXPECT_NE(first, std::string::npos) << name;
    EXPECT_EQ(out.find(named, first + 1), std::string::npos) << name << ": named more than once";
  }

  // The real engine on the position the damage once made it draw.
  test_support::EngineProcess engine;
  engine.send("setoption name LurraTotalBaseDir value " + copy.path);
  engine.send("position fen 5k2/1K6/4Q3/8/8/8/8/2r5 w - - 0 1");
  engine.send("go depth 6");
  const std::vector<std::string> lines = engine.read_until_prefix("bestmove");
  ASSERT_FALSE(lines.empty());
  tb_test::set_fen(p, "5k2/1K6/4Q3/8/8/8/8/2r5 w - - 0 1");
  const board::Move played = board::move_from_text(p, lines.back().c_str() + 9);
  ASSERT_NE(played, 0) << lines.back();
  board::make_move_uncounted(p, played);
  const uint8_t after = lookup_value(tables.set, tb_test::board_of_position(p));
  EXPECT_TRUE(is_loss(after)) << lines.back();  // the win is kept
  for (const std::string& line : lines)
    if (line.rfind("info depth 0 ", 0) == 0) {
      EXPECT_EQ(line.substr(0, 26), "info depth 0 score mate 9 ") << line;
      EXPECT_EQ(plies_to_mate(after), 16) << line;
    }
  tables.install();
}

TEST(ProbeAgreement, KQKRAndTheRootProbePrefersAQuickerMateToAWinningCapture) {
  const tb_test::GeneratedTables tables({"KQKR"});
  expect_agreement(tables, "KQKR", Images::ONE_MORE);
  expect_optimal_roots(tables, "KQKR");

  EndgameBoard b;
  ASSERT_TRUE(tb_test::find_position(
      tables.set, "KQKR", WHITE_SIDE,
      [&](uint8_t v, const EndgameBoard& x) { return capture_beside_quicker_mate(tables.set, v, x); }, b));
  board::Position& p = tb_test::scratch_position();
  tb_test::set_from_board(p, b);
  board::Move move = 0;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(root_tablebase_probe(p, move));
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(p.board[board::move_to(move)], board::EMPTY);

  expect_searches_keep_the_class(tables, "KQKR");
  expect_damage_never_misleads(tables);
}

TEST(ProbeAgreement, KRKPWithThePromotionsItReaches) {
  const tb_test::GeneratedTables tables({"KRKP"});
  // The mirror image of pawn endings is covered by the three-man test.
  expect_agreement(tables, "KRKP", Images::NONE);
  expect_optimal_roots(tables, "KRKP");

  // Five men in check: the probe follows every evasion; here only Nxg7, into KRKN.
  board::Position& p = tb_test::scratch_position();
  tb_test::set_fen(p, "7k/6Q1/4n3/8/8/8/8/K5R1 b - - 0 1");
  int v = 9;
  ASSERT_TRUE(probe_triplebase(p, v));
  tb_test::set_fen(p, "7k/6n1/8/8/8/8/8/K5R1 w - - 0 1");
  EXPECT_EQ(v, -tb_test::expected_triplebase(lookup_value(tables.set, tb_test::board_of_position(p))));

  expect_searches_keep_the_class(tables, "KRKP");
}

}  // namespace
