// Probe rules on small fixtures: blocked pairs tried as units and then as pawns, en-passant
// captures weighed against the stored value, TripleBase captures that decide a position
// without a table of its own, and positions the probes refuse.
#include <gtest/gtest.h>

#include <cstdio>

#include "generated_tables.h"
#include "tablebase/compress.h"
#include "tablebase/indexing.h"
#include "tablebase/probe.h"

using namespace tablebase;

namespace {

// Writes a TotalBase (given in file-name form) whose every position byte is `value`.
void write_constant_totalbase(const std::string& dir, const char* form, uint8_t value) {
  char internal[INTERNAL_NAME_SIZE];
  uint8_t codes[MAX_SLOTS];
  ASSERT_TRUE(totalbase_name_to_codes(form, internal) && internal_name_to_slot_codes(internal, codes));
  const std::vector<uint8_t> bytes(make_totalbase_shape(codes).size, value);
  ASSERT_TRUE(write_totalbase(dir, form, bytes.data(), bytes.size(), LARGE_BLOCK_UNIT));
}

// Registers exactly the TotalBases of the list (form, byte) in a fresh registry.
void install_constant_totalbases(const tb_test::TempDir& dir, std::initializer_list<std::pair<const char*, uint8_t>> tables) {
  testing::internal::CaptureStdout();
  init_tablebases();
  for (auto [form, value] : tables) {
    write_constant_totalbase(dir.path, form, value);
    register_totalbase_file(form, dir.path);
  }
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
}

int totalbase_value(const char* fen) {
  board::Position& p = tb_test::scratch_position();
  tb_test::set_fen(p, fen);
  int v = 0;
  return probe_totalbase_ep(p, v) ? v : -1;
}

constexpr const char* BLOCKED_PAIR = "8/1k6/8/4p3/4P3/8/8/6K1 w - - 0 1";
constexpr const char* FREE_PAWNS = "8/1k6/8/3p4/4P3/8/8/6K1 w - - 0 1";

TEST(TotalBaseProbe, BlockedPairsTryTheUnitFirstThenTwoPawns) {
  tb_test::TempDir dir;
  install_constant_totalbases(dir, {{"KZK", 5}, {"KPKP", 9}});
  EXPECT_EQ(totalbase_value(BLOCKED_PAIR), 5);
  EXPECT_EQ(totalbase_value(FREE_PAWNS), 9);
  // Without the unit's table, or when it has no information, the pawns count one by one.
  install_constant_totalbases(dir, {{"KPKP", 9}});
  EXPECT_EQ(totalbase_value(BLOCKED_PAIR), 9);
  install_constant_totalbases(dir, {{"KZK", 0}, {"KPKP", 9}});
  EXPECT_EQ(totalbase_value(BLOCKED_PAIR), 9);
  install_constant_totalbases(dir, {{"KZK", 5}});
  EXPECT_EQ(totalbase_value(FREE_PAWNS), -1);
}

TEST(TotalBaseProbe, EnPassantCapturesCountWhenTheyAreBetter) {
  // White to move may take d5 en passant; afterwards Black, to move, has the bare king
  // against a pawn (the table KKP).
  const char* fen = "8/8/8/3pP3/8/8/8/K6k w - d6 0 1";
  struct Case { uint8_t stored, after_capture; int expected; };
  const Case cases[] = {
      {7, 5, 1},  // the capture wins: better than a loss
      {7, 2, 2},  // the capture draws: better than a loss
      {7, 1, 7},  // the capture loses, by an unknown distance: the stored loss stands
      {1, 2, 1},  // the stored win is best
      {2, 9, 1},
  };
  tb_test::TempDir dir;
  for (const Case& c : cases) {
    install_constant_totalbases(dir, {{"KPKP", c.stored}, {"KKP", c.after_capture}});
    EXPECT_EQ(totalbase_value(fen), c.expected) << int(c.stored) << " " << int(c.after_capture);
  }
  // A capture into a position no table knows spoils the probe; without the square the
  // stored value is all.
  install_constant_totalbases(dir, {{"KPKP", 7}});
  EXPECT_EQ(totalbase_value(fen), -1);
  EXPECT_EQ(totalbase_value("8/8/8/3pP3/8/8/8/K6k w - - 0 1"), 7);
}

const tb_test::GeneratedTables& three_man() {
  static const tb_test::GeneratedTables tables({"KQK", "KRK"});
  tables.install();
  return tables;
}

TEST(TripleBaseProbe, ACaptureIntoALostPositionDecidesWithoutATableOfItsOwn) {
  three_man();
  board::Position& p = tb_test::scratch_position();
  // Qxd5 leaves Black lost in KQK; no KQKN table is loaded.
  tb_test::set_fen(p, "7k/8/8/3n4/8/3Q4/8/K7 w - - 0 1");
  const uint64_t hits = p.tb_hits.get();
  int v = 9;
  ASSERT_TRUE(probe_triplebase(p, v));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(p.tb_hits.get(), hits + 1);  // the one read after the capture
  EXPECT_EQ(tb_test::board_of_position(p).count, 2);  // the position is returned unchanged

  // Without a capture the position's own table is needed, and it is missing.
  tb_test::set_fen(p, "1n5k/8/8/8/Q7/8/8/K7 w - - 0 1");
  EXPECT_FALSE(probe_triplebase(p, v));

  // Black takes the rook into the bare kings: a draw.
  tb_test::set_fen(p, "7R/6k1/8/8/8/8/8/4K3 b - - 0 1");
  ASSERT_TRUE(probe_triplebase(p, v));
  EXPECT_EQ(v, 0);
}

TEST(TripleBaseProbe, CastlingRightsAndEnPassantSquaresAreRefused) {
  three_man();
  board::Position& p = tb_test::scratch_position();
  int v;
  tb_test::set_fen(p, "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  EXPECT_FALSE(probe_triplebase(p, v));
  tb_test::set_fen(p, "4k3/8/8/8/8/8/8/4K2R w - - 0 1");
  EXPECT_TRUE(probe_triplebase(p, v));
  EXPECT_EQ(v, 1);
  tb_test::set_fen(p, "8/8/8/3pP3/8/8/8/K6k w - d6 0 1");
  EXPECT_FALSE(probe_triplebase(p, v));
}

}  // namespace
