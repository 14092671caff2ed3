#include <gtest/gtest.h>

#include "eval/pawn_hash.h"
#include "eval/pawn_structure.h"
#include "eval/score.h"
#include "eval_fixture.h"

using namespace board;
using namespace eval;
using eval_test::TestPosition;

namespace {

class PawnStructure : public eval_test::EvalTest {};

PawnEntry entry_of(const std::string& fen) {
  TestPosition t(fen);
  PawnEntry e;
  build_pawn_entry(t.pos, e);
  return e;
}

TEST_F(PawnStructure, InitialPosition) {
  TestPosition t("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  PawnEntry e;
  build_pawn_entry(t.pos, e);
  EXPECT_EQ(e.score, 0);
  EXPECT_EQ(e.white_passed_files | e.black_passed_files, 0);
  EXPECT_EQ(e.white_pawn_files, 8);
  EXPECT_EQ(e.white_draw_factor, 0);
  // Three unmoved pawns in front of the king are worth 10, not 0.
  EXPECT_EQ(white_shelter_value(t.pos, sq::G1), 10);
  EXPECT_EQ(black_shelter_value(t.pos, sq::G8), 10);
  EXPECT_EQ(e.white_shelter, e.black_shelter);
  EXPECT_EQ(e.white_light_pawns, e.black_light_pawns);
  EXPECT_EQ(e.white_light_pawns + e.white_dark_pawns, 12);
}

struct StructureCase {
  const char* name;
  const char* fen;
  int opening, endgame;
  int white_passed, black_passed;
};

// Worked by hand, king-distance terms included.
const StructureCase structure_cases[] = {
    // Island, isolated open pawn, passed base and one-sided bonus on e5, the race of the
    // square in front of it against both kings, and the kings' distances to the pawn.
    {"LonePassedPawn", "4k3/8/8/4P3/8/8/8/4K3 w - -", 7, -44, 1 << 4, 0},
    // Both doubled pawns pay, the rear one as blocked, the front one as open.
    {"DoubledIsolatedPawns", "7k/8/8/8/8/4P3/4P3/K7 w - -", -34, -63, 1 << 4, 0},
    // e3 is backward (f5 controls e4); d4 is passed and protected; f5 is isolated and only open.
    {"BackwardAndProtectedPassed", "7k/8/8/5p2/3P4/4P3/8/K7 w - -", 10, 34, 1 << 3, 0},
};

TEST_F(PawnStructure, WorkedScores) {
  for (const StructureCase& c : structure_cases) {
    const PawnEntry e = entry_of(c.fen);
    EXPECT_EQ(board::opening_half(e.score), c.opening) << c.name;
    EXPECT_EQ(board::endgame_half(e.score), c.endgame) << c.name;
    EXPECT_EQ(e.white_passed_files, c.white_passed) << c.name;
    EXPECT_EQ(e.black_passed_files, c.black_passed) << c.name;
  }
}

TEST_F(PawnStructure, PassedDespiteCapturableStopper) {
  // d5 against e6 counts as passed while e4 defends it: the one capture can be answered.
  EXPECT_EQ(entry_of("4k3/8/4p3/3P4/4P3/8/8/4K3 w - -").white_passed_files, 1 << 3);
  EXPECT_EQ(entry_of("4k3/8/4p3/3P4/8/8/8/4K3 w - -").white_passed_files, 0);
  EXPECT_EQ(entry_of("4k3/8/3p4/3P4/4P3/8/8/4K3 w - -").white_passed_files, 0);
}

TEST_F(PawnStructure, ShelterAndStorm) {
  struct Case {
    const char* fen;
    Square king;
    int value;
  };
  const Case cases[] = {
      // h2 and f2 unmoved, g3 one step up: only the middle file counts (15); no enemy pawns
      // on the three files costs the open-file storm values 5 + 10 + 10.
      {"4k3/8/8/8/8/6P1/5P1P/6K1 w - -", sq::G1, 40},
      // Intact (10) plus a storming pawn on h3 already blocked by h2: 35 halved.
      {"4k3/8/8/8/8/7p/5PPP/6K1 w - -", sq::G1, 10 + 17 + 10 + 10},
      // The same for Black, mirrored.
      {"6k1/5ppp/7P/8/8/8/8/4K3 w - -", sq::G8, 10 + 17 + 10 + 10},
  };
  for (const Case& c : cases) {
    TestPosition t(c.fen);
    const int v = c.king < 8 ? white_shelter_value(t.pos, c.king) : black_shelter_value(t.pos, c.king);
    EXPECT_EQ(v, c.value) << c.fen;
  }
  // A king that may castle is judged on the better castled square, plus 5.
  TestPosition t("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -");
  PawnEntry e;
  build_pawn_entry(t.pos, e);
  EXPECT_EQ(e.white_shelter, S(std::min(white_shelter_value(t.pos, sq::E1), 10 + 5), 0));
}

TEST_F(PawnStructure, DrawFactorsAndColourCounts) {
  // One white file, no black pawns: both factors of the table at 1 file: 5 * 5.
  const PawnEntry e = entry_of("4k3/8/8/8/8/8/4P3/4K3 w - -");
  EXPECT_EQ(e.white_draw_factor, 25);
  EXPECT_EQ(e.black_draw_factor, 36);  // no black pawns at all
  EXPECT_EQ(e.white_light_pawns, 2);  // e2 is a light square, weight 2
  EXPECT_EQ(e.white_dark_pawns, 0);
  // A pawn blocked by an enemy pawn weighs double.
  const PawnEntry blocked = entry_of("4k3/8/8/8/4p3/4P3/8/4K3 w - -");
  EXPECT_EQ(blocked.white_dark_pawns, 6);    // e3 is dark, weight 3, doubled
  EXPECT_EQ(blocked.black_light_pawns, 10);  // e4 is light, weight 5, doubled
}

TEST_F(PawnStructure, PawnHashValidatesEntries) {
  TestPosition t("4k3/8/8/4P3/8/8/8/4K3 w - -");
  set_pawn_hash_size(1);  // a fresh table, after the set-up's own evaluation
  const uint64_t key = t.pos.state->pawn_key;
  PawnEntry e;
  read_pawn_slot(key, e);
  EXPECT_FALSE(entry_is_valid(e, key));
  PawnEntry computed;
  compute_pawn_entry(t.pos, computed);
  read_pawn_slot(key, e);
  ASSERT_TRUE(entry_is_valid(e, key));
  EXPECT_EQ(e.score, computed.score);
  // A slot holding another structure, or a half-written one, fails the check.
  EXPECT_FALSE(entry_is_valid(e, key ^ 1));
  PawnEntry torn = e;
  torn.score ^= 1;
  EXPECT_FALSE(entry_is_valid(torn, key));
  clear_pawn_hash();
  read_pawn_slot(key, e);
  EXPECT_FALSE(entry_is_valid(e, key));
  set_pawn_hash_size(32);
}

TEST_F(PawnStructure, PawnHashSizes) {
  const std::pair<int, int> sizes[] = {{100, 64}, {0, 1}, {-5, 1}, {1, 1}, {3, 2}, {32, 32}, {5000, 1024}};
  for (auto [requested, used] : sizes) EXPECT_EQ(pawn_hash_megabytes_for(requested), used) << requested;
  const PawnHashResize r = set_pawn_hash_size(3);
  EXPECT_TRUE(r.allocated);
  EXPECT_EQ(r.megabytes, 2);
  EXPECT_EQ(pawn_hash_megabytes(), 2);
  set_pawn_hash_size(32);
}

}  // namespace
