/*
 * Checks the board lookup tables against values worked out by hand, against algebraic rules and,
 * for sliding pieces, against an independent ray walk. The fixture builds the global tables once,
 * and the tests then read them, so a failure points at table construction or at the lookup
 * helpers. Expected square sets are written as lists and turned into bitboards.
 */
#include <gtest/gtest.h>

#include "board/bitops.h"
#include "board/tables.h"

using namespace board;
using namespace board::sq;

namespace {

Bitboard squares(std::initializer_list<int> list) {
  Bitboard b = 0;
  for (int s : list) b |= 1ULL << s;
  return b;
}

class BoardTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_capture_scores();
    init_board_tables();
  }
};

TEST_F(BoardTables, KeyGeneratorIsFixed) {
  EXPECT_EQ(zobrist_side, 0x1220AB8C8D92BD3DULL);
  uint64_t piece_key = zobrist_piece[W_KNIGHT][E4], castle_key = zobrist_castle[15];
  // A second run must reproduce the same keys, so the generator has to restart from a fixed state,
  // not continue its sequence.
  init_hash_keys();
  EXPECT_EQ(zobrist_side, 0x1220AB8C8D92BD3DULL);
  EXPECT_EQ(zobrist_piece[W_KNIGHT][E4], piece_key);
  EXPECT_EQ(zobrist_castle[15], castle_key);
  EXPECT_EQ(zobrist_castle[0], 0u);
  // Castling keys combine by XOR: going from rights 15 to 12 changes the hash by entry 3 alone.
  // This also forces entry 0 to be zero.
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y)
      EXPECT_EQ(zobrist_castle[x ^ y], zobrist_castle[x] ^ zobrist_castle[y]);
}

TEST_F(BoardTables, RotatedIndices) {
  // Squares are numbered diagonal by diagonal from a corner. The seven shorter diagonals before
  // the long one hold 1+2+...+7 = 28 squares, so A8 gets 28, H1 gets 35 and the next diagonal
  // starts at 36.
  const std::pair<int, int> a8h1[] = {{A1, 0}, {A2, 1}, {B1, 2}, {A8, 28}, {H1, 35}, {B8, 36}, {H8, 63}};
  const std::pair<int, int> a1h8[] = {{H1, 0}, {G1, 1}, {H2, 2}, {A1, 28}, {H8, 35}, {A2, 36}, {A8, 63}};
  for (auto [s, index] : a8h1) EXPECT_EQ(a8h1_index[s], index) << s;
  for (auto [s, index] : a1h8) EXPECT_EQ(a1h8_index[s], index) << s;
  EXPECT_EQ(r90_index[A8], 0);
  EXPECT_EQ(r90_index[A1], 7);
  EXPECT_EQ(r90_index[B8], 8);
  EXPECT_EQ(r90_index[H1], 63);
  Bitboard seen[3] = {0, 0, 0};
  for (int s = 0; s < 64; ++s) {
    seen[0] |= 1ULL << r90_index[s];
    seen[1] |= 1ULL << a8h1_index[s];
    seen[2] |= 1ULL << a1h8_index[s];
  }
  for (Bitboard b : seen) EXPECT_EQ(b, ~0ULL);  // each map is a permutation
}

TEST_F(BoardTables, SliderRows) {
  EXPECT_EQ(rank_attacks[A1][0], squares({B1, C1, D1, E1, F1, G1, H1}));
  // Occupancy index 1 stops the rook at B1, so the lowest index bit stands for the B file, not for
  // A.
  EXPECT_EQ(rank_attacks[A1][1], squares({B1}));
  // The corner is the whole diagonal in this direction, so no occupancy may yield an attack.
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(a8h1_attacks[H8][x], 0u);
    EXPECT_EQ(a1h8_attacks[A8][x], 0u);
  }
  EXPECT_EQ(a1h8_attacks[A1][0], squares({B2, C3, D4, E5, F6, G7, H8}));
}

// Slider look-ups through the rotated sets agree with a plain ray walk on random boards.
TEST_F(BoardTables, SliderLookupsMatchRayWalk) {
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  // The xorshift state must start nonzero, or every draw would be zero; the fixed seed makes
  // failures repeatable.
  auto next = [&] { seed ^= seed << 13; seed ^= seed >> 7; seed ^= seed << 17; return seed; };
  auto walk = [](Bitboard occ, int s, const int (*dirs)[2]) {
    Bitboard b = 0;
    for (int d = 0; d < 4; ++d)
      for (int f = s % 8 + dirs[d][0], r = s / 8 + dirs[d][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
           f += dirs[d][0], r += dirs[d][1]) {
        // Added before the blocker test, so the first occupied square counts as attacked whatever
        // its colour.
        b |= 1ULL << (r * 8 + f);
        if (occ >> (r * 8 + f) & 1) break;
      }
    return b;
  };
  const int rook_dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const int bishop_dirs[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
  Position p{};
  for (int trial = 0; trial < 2000; ++trial) {
    // ANDing two draws leaves about a quarter of the squares occupied, so rays of varied length
    // occur.
    Bitboard occ = next() & next();
    p.occupied = p.occupied_r90 = p.occupied_a8h1 = p.occupied_a1h8 = 0;
    for (Bitboard b = occ; b;) occupy(p, pop_lowest(b));
    for (int s = 0; s < 64; ++s) {
      ASSERT_EQ(rook_attacks(p, s), walk(occ, s, rook_dirs)) << s;
      ASSERT_EQ(bishop_attacks(p, s), walk(occ, s, bishop_dirs)) << s;
    }
  }
}

TEST_F(BoardTables, LeapersLinesAndPaths) {
  EXPECT_EQ(knight_attacks[A1], squares({B3, C2}));
  EXPECT_EQ(knight_attacks[H8], squares({G6, F7}));
  EXPECT_EQ(white_pawn_attacks[A2], squares({B3}));
  EXPECT_EQ(white_pawn_attacks[E8], 0u);
  EXPECT_EQ(black_pawn_attacks[H7], squares({G6}));
  EXPECT_EQ(path_to[E1][E8], squares({E2, E3, E4, E5, E6, E7, E8}));
  EXPECT_EQ(path_to[E1][F3], squares({F3}));
  EXPECT_EQ(path_to[E4][E4], squares({E4}));
  // With a checker on E8, E2 is no escape because it stays on the checking line; a checker on E2
  // itself may be captured.
  Bitboard escape = king_escape[E1][E8];
  EXPECT_FALSE(escape & squares({E2}));
  EXPECT_EQ(escape & squares({D1, F1, D2, F2}), squares({D1, F1, D2, F2}));
  EXPECT_TRUE(king_escape[E1][E2] & squares({E2}));
  EXPECT_EQ(king_escape[E1][E1], 0u);
  EXPECT_EQ(line_type[A1][H8], 1);
  EXPECT_EQ(line_type[H1][A8], 0);
  EXPECT_EQ(line_type[A1][A5], 3);
  EXPECT_EQ(line_type[A1][H1], 2);
  EXPECT_EQ(line_type[A1][B3], 37);
  EXPECT_EQ(white_passed_mask[E4], (file_bb(3) | file_bb(4) | file_bb(5)) & ranks_above[3]);
  EXPECT_EQ(black_front_span[E4], squares({E3, E2, E1}));
}

TEST_F(BoardTables, CaptureScores) {
  // Worked rows: attacker (pawn, knight, light bishop, rook, queen, king) x victim.
  const int rows[6] = {0, 1, 3, 5, 6, 2};
  const int victims[5] = {B_PAWN, B_KNIGHT, B_LIGHT_BISHOP, B_ROOK, B_QUEEN};
  // A step up in victim adds 0x800 and a step up in attacker subtracts 0x100, so the victim
  // dominates: king takes queen (0xCB00) still beats pawn takes rook (0xC820). The low byte is
  // 0x20 for a more valuable victim, 0x10 for an equal one and 0 otherwise, with both bishop kinds
  // and the knight ranked separately only as attackers against each other's columns.
  const uint32_t expected[6][5] = {
      {0xB010, 0xB820, 0xC020, 0xC820, 0xD020}, {0xAF00, 0xB710, 0xBF10, 0xC720, 0xCF20},
      {0xAE00, 0xB610, 0xBE10, 0xC620, 0xCE20}, {0xAD00, 0xB500, 0xBD00, 0xC510, 0xCD20},
      {0xAC00, 0xB400, 0xBC00, 0xC400, 0xCC10}, {0xAB00, 0xB300, 0xBB00, 0xC300, 0xCB00}};
  for (int a = 0; a < 6; ++a)
    for (int v = 0; v < 5; ++v) {
      EXPECT_EQ(capture_score_white[rows[a]][victims[v]], expected[a][v] << 16) << a << " " << v;
      EXPECT_EQ(capture_score_black[rows[a]][victims[v] - 8], expected[a][v] << 16) << a << " " << v;
    }
  EXPECT_EQ(capture_score_white[4][B_DARK_BISHOP], 0xBE10u << 16);
  EXPECT_EQ(capture_score_white[0][B_KING], 0u);
  EXPECT_EQ(capture_score_white[0][0], 0x06008000u);
  EXPECT_EQ(capture_score_black[2][0], 0x07000000u);
  EXPECT_EQ(capture_score_black[6][0], 0x02008000u);
}

TEST_F(BoardTables, PackedScores) {
  // Mixed signs matter: with 0 and -1, the negative half must not borrow from the other when
  // unpacked.
  for (auto [o, e] : {std::pair{20, 8}, {-58, -22}, {49, -50}, {-7, 0}, {-120, -15}, {0, -1}}) {
    int32_t packed = pack_score(o, e);
    EXPECT_EQ(opening_half(packed), o);
    EXPECT_EQ(endgame_half(packed), e);
  }
}

}  // namespace
