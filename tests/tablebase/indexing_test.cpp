// Naming and position numbering: names and their slot ranges, the king-pair tables, the
// symmetries, combination numbers, blocked pairs and the colour exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/types.h"
#include "tablebase/indexing.h"
#include "tablebase/naming.h"
#include "tablebase/probe_record.h"
#include "tb_fixtures.h"

using namespace tablebase;
using namespace board;
using tb_test::PlacedPiece;

namespace {

std::string internal_of(const char* name) {
  char internal[INTERNAL_NAME_SIZE];
  if (!totalbase_name_to_codes(name, internal)) return "<rejected>";
  return std::string(internal, strnlen(internal, INTERNAL_NAME_SIZE));
}

TableShape shape_of(const char* name, bool triple = false) {
  char internal[INTERNAL_NAME_SIZE];
  uint8_t codes[MAX_SLOTS];
  EXPECT_TRUE(totalbase_name_to_codes(name, internal));
  EXPECT_TRUE(internal_name_to_slot_codes(internal, codes));
  return triple ? make_triplebase_shape(codes) : make_totalbase_shape(codes);
}

// Tables of a probe test, entered in a lookup of their own.
struct Tables {
  std::vector<TableShape> shapes;
  std::vector<uint32_t> lookup = std::vector<uint32_t>(LOOKUP_SIZE, LOOKUP_EMPTY);
  explicit Tables(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      shapes.push_back(shape_of(name));
      enter_lookup_entries(lookup.data(), shapes.back().codes, int(shapes.size() - 1), true);
    }
  }
  // TotalBase (or TripleBase) table number and position number of p; -1 when not indexed.
  std::pair<int, int64_t> number(const Position& p, Bitboard z_set = 0, bool triple = false) {
    ProbeRecord r{};
    r.z_set = z_set;
    if (!collect_probe_pieces(p, r)) return {-1, -1};
    ArrangedProbe a;
    if (!arrange_probe(lookup.data(), r, a)) return {-1, -1};
    uint64_t n = 0;
    const TableShape shape = triple ? make_triplebase_shape(shapes[a.table].codes) : shapes[a.table];
    const bool ok = triple ? triplebase_position_number(shape, a.squares, a.stm_king, a.other_king,
                                                        a.black_to_move, n)
                           : totalbase_position_number(shape, a.squares, a.stm_king, a.other_king,
                                                       a.black_to_move, n);
    return ok ? std::pair<int, int64_t>{a.table, int64_t(n)} : std::pair<int, int64_t>{-1, -1};
  }
};

TEST(TableNames, FileNamePartsBecomeInternalNames) {
  struct Case { const char* text; const char* internal; };
  const Case cases[] = {{"KQKR", "Qr"}, {"kqkr", "Qr"},  {"KRPKR", "RPr"}, {"Qr", "Qr"},
                        {"KZK", "Z"},   {"KKP", "p"},    {"KQQKRR", "QQrr"},
                        {"KQQQKRR", "<rejected>"}};
  for (const Case& c : cases) EXPECT_EQ(internal_of(c.text), c.internal) << c.text;
}

TEST(TableNames, UnknownLettersAreRejectedAndFileFormsRoundTrip) {
  uint8_t codes[MAX_SLOTS];
  char internal[INTERNAL_NAME_SIZE];
  for (const char* bad : {"KXK", "KKZ", "KQK.b", ".KQKR"})
    EXPECT_FALSE(totalbase_name_to_codes(bad, internal) &&
                 internal_name_to_slot_codes(internal, codes))
        << bad;
  for (const char* name : {"KQKR", "KRPKR", "KZK", "KKQ", "KBNK"}) {
    ASSERT_TRUE(totalbase_name_to_codes(name, internal));
    ASSERT_TRUE(internal_name_to_slot_codes(internal, codes));
    EXPECT_EQ(file_name_form(codes), name);
  }
}

TEST(TableShapes, RangesFollowTheGroupingOfIdenticalPieces) {
  struct Case { const char* name; bool triple; uint64_t product; uint32_t king_pairs; };
  const Case cases[] = {
      {"KQKR", false, 64 * 64, 462},          {"KRPKR", false, 64 * 48 * 64, 1806},
      {"KNNK", false, 2016, 462},             {"KQQQK", false, 41664, 462},
      {"KQQQQK", false, 635376, 462},         {"KRQQQK", false, 64 * 41664, 462},
      {"KQQKRR", false, 2016 * 2016, 462},    {"KPPKPP", false, 1128 * 1128, 1806},
      {"KZK", false, 40, 1806},               {"KQQKR", true, 2016 * 64, 462},
      {"KQKRR", true, 64 * 2016, 462},        {"KPPPK", true, 17296, 1806},
      {"KQQQKR", true, 41664 * 64, 462},
  };
  for (const Case& c : cases) {
    const TableShape s = shape_of(c.name, c.triple);
    EXPECT_EQ(s.product, c.product) << c.name;
    EXPECT_EQ(s.king_pairs, c.king_pairs) << c.name;
    EXPECT_EQ(s.size, c.product * c.king_pairs) << c.name;
  }
}

TEST(KingPairs, NumberedInCountingOrderWithHolesForImpossiblePairs) {
  // Pawnless: the other king a' (second index) on a1 first, the side to move's king from c1.
  EXPECT_EQ(pawnless_king_pair[sq::C1][sq::A1], 0);
  EXPECT_EQ(pawnless_king_pair[sq::H1][sq::A1], 5);
  EXPECT_EQ(pawnless_king_pair[sq::C2][sq::A1], 6);
  EXPECT_EQ(pawnless_king_pair[sq::H8][sq::D4], PAWNLESS_KING_PAIRS - 1);
  EXPECT_EQ(pawn_king_pair[sq::C1][sq::A1], 0);
  EXPECT_EQ(pawn_king_pair[sq::H8][sq::D8], PAWN_KING_PAIRS - 1);
  // Equal or adjacent kings, a' outside its triangle, b' above the diagonal with a' on it.
  for (auto [b, a] : {std::pair{sq::B2, sq::A1}, {sq::C3, sq::C3}, {sq::A1, sq::E1},
                      {sq::A3, sq::B2}, {sq::A8, sq::D4}})
    EXPECT_EQ(pawnless_king_pair[b][a], -1) << b << " " << a;
  for (auto [b, a] : {std::pair{sq::E5, sq::D4}, {sq::A1, sq::A1}, {sq::A1, sq::E1}})
    EXPECT_EQ(pawn_king_pair[b][a], -1) << b << " " << a;
}

TEST(Symmetries, OtherKingOnE5IsMirroredAndFlippedToD4) {
  EXPECT_EQ(apply_symmetry(6, sq::E5), sq::D4);
  // On the diagonal the side to move's king decides the transpose.
  EXPECT_EQ(pawnless_symmetry(sq::A2, sq::E5), 6);
  EXPECT_EQ(pawnless_symmetry(sq::B1, sq::E5), 7);
  EXPECT_EQ(pawnless_symmetry(sq::C1, sq::B1), 0);
  EXPECT_EQ(pawnless_symmetry(sq::C1, sq::A2), 1);
  EXPECT_EQ(apply_pawn_symmetry(3, sq::B2), 63 - sq::B2);
}

TEST(CombinationNumbers, IdenticalPiecesCountAsOneSet) {
  EXPECT_EQ(pair_number(1, 6), 16u);
  EXPECT_EQ(pair_number(6, 1), 16u);
  EXPECT_EQ(triple_number(5, 0, 9), binomial(9, 3) + binomial(5, 2) + 0);
  EXPECT_EQ(quadruple_number(63, 62, 61, 60), binomial(64, 4) - 1);  // the last of C(64, 4)

  // In a table: two knights on b1 and g1 in either slot give the same digit 16.
  Tables t{"KNNK"};
  Position& p = tb_test::scratch_position();
  tb_test::set_pieces(p, {{W_KING, sq::E3}, {W_KNIGHT, sq::B1}, {W_KNIGHT, sq::G1}, {B_KING, sq::A1}},
                      true);
  const auto [table, number] = t.number(p);
  ASSERT_EQ(table, 0);
  EXPECT_EQ(number, pawnless_king_pair[sq::E3][sq::A1] * 2016 + 16);
}

TEST(ProbeNumbers, BlackToMoveGetsTheNumberOfItsColourReversedTwin) {
  struct Twin { std::vector<PlacedPiece> black_to_move, white_to_move; };
  const Twin twins[] = {
      // KQKR with the queen on the side to move.
      {{{W_KING, sq::B1}, {W_ROOK, sq::H7}, {B_KING, sq::E5}, {B_QUEEN, sq::D4}},
       {{W_KING, sq::E4}, {W_QUEEN, sq::D5}, {B_KING, sq::B8}, {B_ROOK, sq::H2}}},
      // KPK: a black pawn becomes a white one on the mirrored rank.
      {{{W_KING, sq::G1}, {B_KING, sq::E3}, {B_PAWN, sq::E4}},
       {{W_KING, sq::E6}, {W_PAWN, sq::E5}, {B_KING, sq::G8}}},
      // KPKP with pawns on both sides, the other king on the right half.
      {{{W_KING, sq::G2}, {W_PAWN, sq::A3}, {B_KING, sq::C6}, {B_PAWN, sq::H5}},
       {{W_KING, sq::C3}, {W_PAWN, sq::H4}, {B_KING, sq::G7}, {B_PAWN, sq::A6}}},
  };
  Tables t{"KQKR", "KPK", "KPKP"};
  Position& p = tb_test::scratch_position();
  for (bool triple : {false, true}) {
    for (const Twin& twin : twins) {
      tb_test::set_pieces(p, twin.black_to_move, false);
      const auto black = t.number(p, 0, triple);
      tb_test::set_pieces(p, twin.white_to_move, true);
      const auto white = t.number(p, 0, triple);
      EXPECT_NE(black.first, -1);
      EXPECT_EQ(black, white);
    }
  }
}

TEST(ProbeNumbers, BlockedPairCountsAsOneUnitOnItsLowerPawn) {
  Tables t{"KZK", "KPKP"};
  Position& p = tb_test::scratch_position();
  // e4/e5 as a unit, White to move, the other king on the queen's side: Z square 28 - 8.
  tb_test::set_pieces(p, {{W_KING, sq::G1}, {W_PAWN, sq::E4}, {B_PAWN, sq::E5}, {B_KING, sq::B7}},
                      true);
  EXPECT_EQ(blocked_pair_candidates(p), Bitboard(1) << sq::E4);
  const auto [table, number] = t.number(p, blocked_pair_candidates(p));
  EXPECT_EQ(table, 0);
  EXPECT_EQ(number, pawn_king_pair[sq::G1][sq::B7] * 40 + 20);
  // Without the unit the same pawns go to the two-pawn table.
  EXPECT_EQ(t.number(p, 0).first, 1);

  // The colour-reversed twin with Black to move lands on the same unit number.
  tb_test::set_pieces(p, {{W_KING, sq::B2}, {W_PAWN, sq::E4}, {B_PAWN, sq::E5}, {B_KING, sq::G8}},
                      false);
  EXPECT_EQ(t.number(p, blocked_pair_candidates(p)), std::make_pair(0, int64_t(number)));
}

TEST(ProbeRecords, NeighbouringBlockedPairsOfferOnlySomeAsUnits) {
  Position& p = tb_test::scratch_position();
  // Blocked pairs on a3, b3, c3, d3, on h4 and on a5 (whose left neighbour is not h4):
  // a3, c3, h4 and a5 are tried.
  tb_test::set_fen(p, "4k3/8/p7/P6p/pppp3P/PPPP4/8/4K3 w - - 0 1");
  EXPECT_EQ(blocked_pair_candidates(p), (Bitboard(1) << sq::A3) | (Bitboard(1) << sq::C3) |
                                            (Bitboard(1) << sq::H4) | (Bitboard(1) << sq::A5));
  EXPECT_EQ(board::tablebase_men(p), 14 - 6);
  ProbeRecord r{};
  r.z_set = blocked_pair_candidates(p);
  EXPECT_FALSE(collect_probe_pieces(p, r));  // seven pieces besides the kings
}

TEST(ProbeRecords, FivePiecesAreNotIndexedAndDarkBishopsMerge) {
  Position& p = tb_test::scratch_position();
  ProbeRecord r{};
  tb_test::set_fen(p, "4k3/8/8/3b4/8/8/1B2NN2/4K1R1 w - - 0 1");
  EXPECT_FALSE(collect_probe_pieces(p, r));
  tb_test::set_fen(p, "4k3/8/8/3b4/8/8/1B6/4K3 b - - 0 1");
  ASSERT_TRUE(collect_probe_pieces(p, r));
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.codes[0], 4);   // the dark-square bishop on b2 counts as a bishop
  EXPECT_EQ(r.codes[1], 12);  // and so does the light-square one on d5
  EXPECT_FALSE(r.has_pawns);
}

TEST(Lookup, EveryOrderingOfTheProbePiecesFindsTheTableSlots) {
  std::vector<uint32_t> lookup(LOOKUP_SIZE, LOOKUP_EMPTY);
  const uint8_t rpr[MAX_SLOTS] = {6, 1, 14, 0};
  enter_lookup_entries(lookup.data(), rpr, 5, true);
  EXPECT_EQ(lookup[lookup_key(6, 1, 14, 0)], 5 + 65536 * IDENTITY_PERMUTATION);
  ProbeRecord r{};
  r.white_to_move = 1;
  r.codes[0] = 1, r.squares[0] = 12;   // the pawn comes first in square order
  r.codes[1] = 14, r.squares[1] = 40;
  r.codes[2] = 6, r.squares[2] = 50;
  ArrangedProbe a;
  ASSERT_TRUE(arrange_probe(lookup.data(), r, a));
  EXPECT_EQ(a.table, 5);
  EXPECT_EQ(std::vector<int>(a.squares, a.squares + 3), (std::vector<int>{50, 12, 40}));

  // TripleBase entries keep slot 3 in place: six orderings only.
  std::vector<uint32_t> triple(LOOKUP_SIZE, LOOKUP_EMPTY);
  const uint8_t four[MAX_SLOTS] = {7, 6, 2, 14};
  enter_lookup_entries(triple.data(), four, 1, false);
  int entered = 0;
  for (uint32_t e : triple) entered += e != LOOKUP_EMPTY;
  EXPECT_EQ(entered, 6);
  EXPECT_EQ(triple[lookup_key(14, 6, 2, 7)], LOOKUP_EMPTY);
}

TEST(TripleBaseSquareOrders, SquaresCountInTheirOwnOrder) {
  EXPECT_EQ(triplebase_square_number(4, sq::A3), 1);    // bishops: a1, a3, b2, c1, ...
  EXPECT_EQ(triplebase_square_number(12, sq::A8), 63);
  EXPECT_EQ(triplebase_square_number(6, sq::A2), 1);    // other pieces: a1, a2, b1, b2, ...
  EXPECT_EQ(triplebase_square_number(7, sq::E5), 63);
  EXPECT_EQ(triplebase_square_number(9, sq::A7), 0);    // black pawns from their 7th rank down
  EXPECT_EQ(triplebase_square_number(9, sq::H2), 47);
  EXPECT_EQ(triplebase_square_number(1, sq::A2), 0);
  EXPECT_EQ(triplebase_square_number(CODE_Z, sq::H6), 39);
}

}  // namespace
