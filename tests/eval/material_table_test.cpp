#include <gtest/gtest.h>

#include "eval/material_table.h"
#include "eval_fixture.h"

using namespace board;
using namespace eval;
using eval_test::TestPosition;

namespace {

class MaterialTable : public eval_test::EvalTest {};

struct WorkedEntry {
  const char* name;
  const char* fen;
  int value, scale, flags;
};

const WorkedEntry worked_entries[] = {
    {"InitialPosition", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 128, 3},
    {"RookAndPawnAgainstRook", "r3k3/8/8/8/8/8/4P3/R3K3 w - -", 89, 98, 11},
    {"QueenAgainstRook", "r3k3/8/8/8/8/8/8/Q3K3 w - -", 322, 128, 3},
    {"BishopAndKnightAgainstKing", "4k3/8/8/8/8/8/8/1NB1K3 w - -", 680, 128, 130},
    {"PawnAgainstKing", "4k3/8/8/8/8/8/4P3/4K3 w - -", 125, 184, 28},
    {"OppositeBishopsAndPawn", "2b1k3/8/8/8/8/8/4P3/2B1K3 w - -", 36, 52, 112},
    {"InitialWithoutWhiteKnight", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKBNR w KQkq -", -287, 128, 3},
    // Two knights cannot force mate; with Black pawns on the board White keeps 3/10.
    {"TwoWhiteKnightsAgainstPawn", "4k3/p7/8/8/8/8/8/1N2KN2 w - -", 159, 128, 2},
    {"TwoBlackKnightsAgainstPawn", "1n2kn2/8/8/8/8/8/P7/4K3 w - -", 0, 128, 1},
};

TEST_F(MaterialTable, WorkedEntries) {
  for (const WorkedEntry& w : worked_entries) {
    TestPosition t(w.fen);
    const MaterialProbe m = material_lookup(t.pos);
    EXPECT_EQ(m.value, w.value) << w.name;
    EXPECT_EQ(m.scale, w.scale) << w.name;
    EXPECT_EQ(m.flags, w.flags) << w.name;
  }
}

// Digits of an index, and the index of the colour-mirrored material: mirroring the ranks
// also turns each bishop onto the other square colour.
struct Digits {
  int wq, bq, wr, br, wbl, wbd, bbl, bbd, wn, bn, wp, bp;
};
Digits decode(int i) {
  Digits d;
  d.wq = i % 2; i /= 2; d.bq = i % 2; i /= 2; d.wr = i % 3; i /= 3; d.br = i % 3; i /= 3;
  d.wbl = i % 2; i /= 2; d.wbd = i % 2; i /= 2; d.bbl = i % 2; i /= 2; d.bbd = i % 2; i /= 2;
  d.wn = i % 3; i /= 3; d.bn = i % 3; i /= 3; d.wp = i % 9; i /= 9; d.bp = i;
  return d;
}
int mirrored_index(const Digits& d) {
  return d.bq + 2 * d.wq + 4 * d.br + 12 * d.wr + 36 * d.bbd + 72 * d.bbl + 144 * d.wbd + 288 * d.wbl +
         576 * d.bn + 1728 * d.wn + 5184 * d.bp + 46656 * d.wp;
}
uint8_t mirrored_flags(uint8_t f) {
  uint8_t m = f & (ENDING_MASK | FLAG_KBN_MATE);
  if (f & FLAG_WHITE_PIECES) m |= FLAG_BLACK_PIECES;
  if (f & FLAG_BLACK_PIECES) m |= FLAG_WHITE_PIECES;
  if (f & FLAG_WHITE_LONE_MINOR) m |= FLAG_BLACK_LONE_MINOR;
  if (f & FLAG_BLACK_LONE_MINOR) m |= FLAG_WHITE_LONE_MINOR;
  return m;
}

// The table treats both colours alike, except that two knights against a bare king with
// pawns keep a little value only for White.
TEST_F(MaterialTable, ColourMirroredEntriesAreNegated) {
  for (int i = 0; i < MATERIAL_TABLE_SIZE; ++i) {
    const Digits d = decode(i);
    const bool white_knights_only = d.wn == 2 && d.wbl + d.wbd + d.wr + d.wq == 0 && d.wp == 0 &&
                                    d.bn + d.bbl + d.bbd + d.br + d.bq == 0 && d.bp > 0;
    const bool black_knights_only = d.bn == 2 && d.bbl + d.bbd + d.br + d.bq == 0 && d.bp == 0 &&
                                    d.wn + d.wbl + d.wbd + d.wr + d.wq == 0 && d.wp > 0;
    const MaterialEntry& e = material_table[i];
    const MaterialEntry& m = material_table[mirrored_index(d)];
    ASSERT_EQ(e.scale, m.scale) << i;
    ASSERT_EQ(e.flags, mirrored_flags(m.flags)) << i;
    if (!white_knights_only && !black_knights_only) {
      ASSERT_EQ(e.value, -m.value) << i;
    }
  }
}

TEST_F(MaterialTable, BuildAgreesWithSingleEntries) {
  for (int i = 0; i < MATERIAL_TABLE_SIZE; i += 7) {
    const MaterialEntry e = fill_material_entry(i);
    ASSERT_EQ(e.value, material_table[i].value) << i;
    ASSERT_EQ(e.scale, material_table[i].scale) << i;
    ASSERT_EQ(e.flags, material_table[i].flags) << i;
  }
}

TEST_F(MaterialTable, SettingsRebuildTheTable) {
  TestPosition kp("4k3/8/8/8/8/8/4P3/4K3 w - -");
  TestPosition pair("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RN1QKBNR w KQkq -");
  const int with_pair = material_lookup(pair.pos).value;

  piece_values.pawn = 200;  // every pawn lane halves: (40, 45, 55, 62)
  build_material_table();
  EXPECT_EQ(material_lookup(kp.pos).value, 62);

  piece_values = PieceValueSettings{};
  piece_values.bishop_pair = 0;  // worth nothing, and no division by zero
  build_material_table();
  // Black's pair was worth about 35 at phase 31 (the blend truncates once, over the sum).
  EXPECT_NEAR(material_lookup(pair.pos).value, with_pair + 35, 1);

  piece_values = PieceValueSettings{};
  build_material_table();
  EXPECT_EQ(material_lookup(kp.pos).value, 125);
  EXPECT_EQ(material_lookup(pair.pos).value, with_pair);
}

TEST_F(MaterialTable, OutOfRangeCountsFallBackUntilTheyFitAgain) {
  TestPosition t("4k3/8/8/8/8/8/8/NNN1K3 w - -");
  ASSERT_TRUE(t.pos.state->material & MATERIAL_RANGE_FLAG);
  MaterialProbe m = probe_material(t.pos);
  EXPECT_EQ(m.value, 3 * 325);
  EXPECT_EQ(m.scale, 128);
  EXPECT_EQ(m.flags, FLAG_WHITE_PIECES);
  EXPECT_EQ(t.pos.state->eval_flags, FLAG_WHITE_PIECES);
  EXPECT_TRUE(t.pos.state->material & MATERIAL_RANGE_FLAG);

  // After a knight has gone the signature indexes correctly again and is ruled normal.
  TestPosition two("4k3/8/8/8/8/8/8/NN2K3 w - -");
  two.pos.state->material |= MATERIAL_RANGE_FLAG;
  m = probe_material(two.pos);
  EXPECT_FALSE(two.pos.state->material & MATERIAL_RANGE_FLAG);
  EXPECT_EQ(m.value, material_table[material_index(two.pos.state->material)].value);
}

TEST_F(MaterialTable, FallbackCountsBishopPairByColour) {
  TestPosition t("4k3/8/8/8/8/8/8/QQBBK3 w - -");  // c1 dark, d1 light
  EXPECT_EQ(fallback_material_value(t.pos), 2 * 975 + 2 * 325 + 50);
  TestPosition one_colour("4k3/8/8/8/8/8/8/QQB1B1K1 w - -");  // c1 and e1 both dark: no pair
  EXPECT_EQ(fallback_material_value(one_colour.pos), 2 * 975 + 2 * 325);
}

}  // namespace
