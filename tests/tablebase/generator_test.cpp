// The generator's retrograde analysis: known longest mates, positions whose values are known,
// every node consistent with its moves, and the order in which endings are solved.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/types.h"
#include "tablebase/generator/endgame_set.h"
#include "tablebase/generator/endgame_values.h"

using namespace tablebase::gen;
namespace sq = board::sq;

namespace {

// A name that fails to parse is recorded as a test failure, but the helper still returns, so
// callers go on with whatever the parser left in m.
Material material(const char* name) {
  Material m;
  EXPECT_TRUE(parse_material(name, m)) << name;
  return m;
}

// Solved once for the whole suite: the three-man endings are quick.
const EndgameSet& three_man() {
  // Built on the first call and then shared read-only by the tests. KNK and KBK are not listed:
  // they enter the set as under-promotions of KPK.
  static EndgameSet set = [] {
    EndgameSet s;
    solve_endings(s, {material("KQK"), material("KRK"), material("KPK")}, 2, nullptr);
    return s;
  }();
  return set;
}

// Converts plies to the winner's moves, rounding up because the winner also plays the last ply: 19
// plies give (19 + 1) / 2 = 10. A table without wins gives 0.
int longest_win(const SolvedTable& t) {
  int moves = 0;
  for (uint8_t v : t.value)
    if (is_win(v)) moves = std::max(moves, (plies_to_mate(v) + 1) / 2);
  return moves;
}

EndgameBoard board(int side, int white_king, int black_king, std::initializer_list<std::pair<int, int>> pieces) {
  EndgameBoard b{};
  b.side = uint8_t(side);
  b.king[WHITE_SIDE] = uint8_t(white_king);
  b.king[BLACK_SIDE] = uint8_t(black_king);
  // Set explicitly, since b{} leaves 0 and these boards carry no en-passant right.
  b.ep_file = -1;
  for (auto [code, square] : pieces) {
    // The count advances only with the square below, so code and square land in the same slot.
    b.code[b.count] = uint8_t(code);
    b.square[b.count++] = uint8_t(square);
  }
  return b;
}

TEST(Retrograde, ThreeManEndingsHaveTheirKnownLongestMates) {
  const EndgameSet& set = three_man();
  struct Case { const char* name; int longest; };
  for (const Case c : {Case{"KQK", 10}, {"KRK", 16}, {"KPK", 28}, {"KNK", 0}, {"KBK", 0}}) {
    const SolvedTable* t = set.find(material(c.name));
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(longest_win(*t), c.longest) << c.name;
  }
}

TEST(Retrograde, EveryNodeAgreesWithItsMoves) {
  const EndgameSet& set = three_man();
  for (const auto& t : set.tables)
    EXPECT_EQ(count_inconsistent_nodes(set, *t), 0u) << material_name(t->space.material);
}

TEST(Retrograde, PositionsOfKnownValue) {
  const EndgameSet& set = three_man();
  // Bit 8 turns a piece code into Black's, hence q for the black queen.
  constexpr int Q = GEN_QUEEN, R = GEN_ROOK, P = GEN_PAWN, q = GEN_QUEEN | 8;
  struct Case { const char* what; EndgameBoard b; uint8_t value; };
  const Case cases[] = {
      {"mated by the queen", board(BLACK_SIDE, sq::B6, sq::A8, {{Q, sq::B7}}), value_at_ply(0)},
      {"mate in one", board(WHITE_SIDE, sq::B6, sq::A8, {{Q, sq::C5}}), value_at_ply(1)},
      {"stalemate", board(BLACK_SIDE, sq::B6, sq::A8, {{Q, sq::C7}}), VALUE_DRAW},
      {"the bare king takes the rook", board(BLACK_SIDE, sq::E1, sq::G7, {{R, sq::H8}}), VALUE_DRAW},
      {"the defending king in the rook pawn's corner", board(WHITE_SIDE, sq::B5, sq::A8, {{P, sq::A5}}), VALUE_DRAW},
      {"Black's queen mates in one", board(WHITE_SIDE, sq::A1, sq::C2, {{q, sq::H5}}), value_at_ply(2)},
  };
  // The casts make a failure print numbers, as gtest shows a uint8_t as a character.
  for (const Case& c : cases) EXPECT_EQ(int(lookup_value(set, c.b)), int(c.value)) << c.what;
  // The rook pawn wins when the king controls the queening square.
  EXPECT_TRUE(is_win(lookup_value(set, board(WHITE_SIDE, sq::B7, sq::H1, {{P, sq::A5}}))));
}

TEST(EndgameMaterials, DependenciesComeFirstAndNamesRoundTrip) {
  const std::vector<Material> order = with_dependencies({material("KRKP")});
  auto place = [&](const char* name) {
    Material m = material(name);
    // The order holds canonical materials only, so KRKQ is searched as KQKR. A missing ending
    // yields order.size(), which fails both the equality and the less-than checks below.
    if (!is_canonical(m)) m = colour_flipped(m);
    return std::find(order.begin(), order.end(), m) - order.begin();
  };
  const auto krkp = place("KRKP");
  EXPECT_EQ(krkp, std::ptrdiff_t(order.size()) - 1);
  // Promotions lead to the first four, the rook taking the pawn to KRK, and the king taking the
  // rook to KPK.
  for (const char* needed : {"KRKQ", "KRKR", "KRKB", "KRKN", "KRK", "KPK"}) EXPECT_LT(place(needed), krkp) << needed;
  EXPECT_EQ(material_name(material("kbnk")), "KBNK");
  EXPECT_EQ(material_name(colour_flipped(material("KQKR"))), "KRKQ");
  EXPECT_FALSE(is_canonical(material("KKQ")));

  // Every four-man ending: 5 three-man and 30 four-man combinations.
  EXPECT_EQ(all_materials(4).size(), 35u);
}

}  // namespace
