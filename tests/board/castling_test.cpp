// Castling in standard chess and Chess960: the rules built from the king and rook squares,
// the keys of the rights, and the cases standard chess never has (a king or rook already on
// its destination, king and rook swapping squares, a rook on the king's destination, an enemy
// rook hidden behind the castling rook), through generation, the validity test of table
// moves, make/unmake and the exchange test.
#include <gtest/gtest.h>

#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "board/setup.h"
#include "test_fen.h"

using namespace board;
using namespace board::sq;
using test_fen::TestPosition;

namespace {

bool valid(const Position& p, Move m) {
  return p.white_to_move ? move_is_valid<WHITE>(p, m) : move_is_valid<BLACK>(p, m);
}

bool generated(Position& p, Move m) {
  compute_attacks(p);
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all(p, list);
  for (const ScoredMove* e = list; e != end; ++e)
    if ((*e & MOVE_MASK) == m) return true;
  return false;
}

TEST(CastlingRules, StandardRulesKeepTheStandardKeysAndSquares) {
  test_fen::init_board_once();
  const CastlingRules& r = standard_castling_rules;
  for (int rights = 0; rights < 16; ++rights)
    EXPECT_EQ(r.key[rights], zobrist_castle[rights]) << rights;
  EXPECT_EQ(r.king_from[WHITE], E1);
  EXPECT_EQ(r.king_from[BLACK], E8);
  EXPECT_EQ(r.rook_from[castling_index(WHITE, true)], H1);
  EXPECT_EQ(r.rook_from[castling_index(BLACK, false)], A8);
  EXPECT_EQ(r.must_be_empty[castling_index(WHITE, true)], square_bit[F1] | square_bit[G1]);
  EXPECT_EQ(r.must_be_empty[castling_index(WHITE, false)],
            square_bit[B1] | square_bit[C1] | square_bit[D1]);
  EXPECT_EQ(r.king_path[castling_index(WHITE, false)], square_bit[C1] | square_bit[D1]);
  for (const Bitboard shadow : r.rook_shadow) EXPECT_EQ(shadow, 0u);
  EXPECT_FALSE(r.chess960);
}

// The same pieces with different castling rooks never share a key; the standard rooks in
// Shredder-FEN have the standard key.
TEST(CastlingRules, KeysFollowTheRookFiles) {
  TestPosition a, b;
  test_fen::set_fen(*a, test_fen::START_FEN);
  test_fen::set_fen(*b, test_fen::chess960_start_fen(518));
  EXPECT_EQ(a->state->key, b->state->key);
  EXPECT_EQ(a->state->pawn_key, b->state->pawn_key);

  test_fen::set_fen(*a, "4k3/8/8/8/8/8/8/RR2K3 w A - 0 1");
  test_fen::set_fen(*b, "4k3/8/8/8/8/8/8/RR2K3 w B - 0 1");
  EXPECT_NE(a->state->key, b->state->key);
  test_fen::set_fen(*b, "4k3/8/8/8/8/8/8/RR2K3 w - - 0 1");
  EXPECT_NE(a->state->key, b->state->key);
  // White's right with the rook on b1 and Black's with the rook on b8 are different rights.
  test_fen::set_fen(*a, "rk6/8/8/8/8/8/8/RK6 w A - 0 1");
  test_fen::set_fen(*b, "rk6/8/8/8/8/8/8/RK6 w a - 0 1");
  EXPECT_NE(a->state->key, b->state->key);
}

struct CastlingCase {
  const char* name;
  const char* fen;
  Square from, king_to;
  const char* after;  // the position after the castling, or null when it is not allowed
};

const CastlingCase castling_cases[] = {
    {"StandardKingSide", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 1", E1, G1,
     "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 0 1"},
    {"StandardQueenSide", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 1", E8, C8,
     "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 0 2"},
    {"KingAlreadyOnItsDestination", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", G1, G1,
     "1r4kr/8/8/8/8/8/8/1R3RK1 b hb - 0 1"},
    {"KingAndRookSwapOnTheHSide", "5kr1/6p1/8/8/8/8/6P1/5KR1 w Gg - 0 1", F1, G1,
     "5kr1/6p1/8/8/8/8/6P1/5RK1 b g - 0 1"},
    {"KingAndRookSwapOnTheASide", "2rk4/2p5/8/8/8/8/2P5/2RK4 b Cc - 0 1", D8, C8,
     "2kr4/2p5/8/8/8/8/2P5/2RK4 w C - 0 2"},
    {"RookOnTheKingsDestination", "4k1r1/6p1/8/8/8/8/6P1/4K1R1 w Gg - 0 1", E1, G1,
     "4k1r1/6p1/8/8/8/8/6P1/5RK1 b g - 0 1"},
    {"RookAlreadyOnItsDestination", "3rk3/3p4/8/8/8/8/3P4/3RK3 w Dd - 0 1", E1, C1,
     "3rk3/3p4/8/8/8/8/3P4/2KR4 b d - 0 1"},
    {"RookCrossesTheKingsSquare", "rk6/8/8/8/8/8/8/RK6 w Aa - 0 1", B1, C1,
     "rk6/8/8/8/8/8/8/2KR4 b a - 0 1"},
    {"KingCrossesItsOwnRook", "4k3/8/8/8/8/8/8/RKR5 w CA - 0 1", B1, G1,
     "4k3/8/8/8/8/8/8/R4RK1 b - - 0 1"},
    // Not allowed: the other rook stands on the king's destination ...
    {"OtherRookOnTheDestination", "4k3/8/8/8/8/8/8/RKR5 w CA - 0 1", B1, C1, nullptr},
    // ... the rook on b1 hides a rook on a1 that would check the king on c1 ...
    {"EnemyRookBehindTheCastlingRook", "4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", E1, C1, nullptr},
    {"EnemyQueenBehindTheCastlingRook", "1r2k3/8/8/8/8/8/8/qR2K3 w B - 0 1", E1, C1, nullptr},
    // ... a square the king crosses is attacked, or the king stands in check.
    {"KingCrossesAnAttackedSquare", "4r1k1/8/8/8/8/8/8/1K5R w H - 0 1", B1, G1, nullptr},
    {"KingInCheckStaysOnItsDestination", "k5r1/8/8/8/8/8/8/6KR w H - 0 1", G1, G1, nullptr},
    {"PieceBetweenKingAndRook", "4k3/8/8/8/8/8/8/RNK5 w A - 0 1", C1, C1, nullptr},
};

void PrintTo(const CastlingCase& c, std::ostream* os) { *os << c.name; }

class Castling : public ::testing::TestWithParam<CastlingCase> {};

TEST_P(Castling, GeneratedValidMadeAndUnmade) {
  const CastlingCase& c = GetParam();
  TestPosition pos, expected;
  test_fen::set_fen(*pos, c.fen);
  const Move m = make_move_code(c.from, c.king_to, FLAG_CASTLE);
  EXPECT_EQ(generated(*pos, m), c.after != nullptr);
  EXPECT_EQ(valid(*pos, m), c.after != nullptr);
  if (!c.after) return;

  // Exchange test: the king's destination is safe, whatever stood there.
  EXPECT_TRUE(pos->white_to_move ? see_ok<WHITE>(*pos, m) : see_ok<BLACK>(*pos, m));

  Position& p = *pos;
  uint8_t board_before[64];
  std::memcpy(board_before, p.board, sizeof board_before);
  Bitboard bitboards_before[16];
  std::memcpy(bitboards_before, p.piece_bb, sizeof bitboards_before);
  const Bitboard rotated_before[4] = {p.occupied, p.occupied_r90, p.occupied_a8h1, p.occupied_a1h8};
  const PositionState* state_before = p.state;
  const uint64_t key_before = p.state->key;
  const Square kings_before[2] = {p.white_king_sq, p.black_king_sq};

  make_move_uncounted(p, m);
  compute_attacks(p);
  const Bitboard mover_king = p.white_to_move ? p.piece_bb[B_KING] : p.piece_bb[W_KING];
  EXPECT_FALSE((p.white_to_move ? p.state->white_attacks : p.state->black_attacks) & mover_king);

  // Everything equals the position set up from scratch (the same rules: Shredder letters of
  // the rights that are left).
  test_fen::set_fen(*expected, c.after);
  const Position& e = *expected;
  EXPECT_EQ(std::memcmp(p.board, e.board, sizeof p.board), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.piece_bb[i], e.piece_bb[i]) << i;
  EXPECT_EQ(p.occupied, e.occupied);
  EXPECT_EQ(p.occupied_r90, e.occupied_r90);
  EXPECT_EQ(p.occupied_a8h1, e.occupied_a8h1);
  EXPECT_EQ(p.occupied_a1h8, e.occupied_a1h8);
  EXPECT_EQ(p.white_king_sq, e.white_king_sq);
  EXPECT_EQ(p.black_king_sq, e.black_king_sq);
  EXPECT_EQ(p.state->castling, e.state->castling);
  // Castling is neither a capture nor a pawn move: the fifty-move count goes on.  No earlier
  // position can recur across it, so the repetition scan stops there.
  EXPECT_EQ(p.state->rule50, state_before->rule50 + 1);
  EXPECT_EQ(p.state->reversible_plies, 0);
  EXPECT_EQ(p.state->captured, EMPTY);
  EXPECT_EQ(p.state->key, e.state->key);
  EXPECT_EQ(p.state->pawn_key, e.state->pawn_key);
  EXPECT_EQ(p.state->material, e.state->material);
  EXPECT_EQ(p.state->pst, e.state->pst);

  unmake_move_by_side(p, m);
  EXPECT_EQ(std::memcmp(p.board, board_before, sizeof board_before), 0);
  EXPECT_EQ(std::memcmp(p.piece_bb, bitboards_before, sizeof bitboards_before), 0);
  EXPECT_EQ(p.occupied, rotated_before[0]);
  EXPECT_EQ(p.occupied_r90, rotated_before[1]);
  EXPECT_EQ(p.occupied_a8h1, rotated_before[2]);
  EXPECT_EQ(p.occupied_a1h8, rotated_before[3]);
  EXPECT_EQ(p.state, state_before);
  EXPECT_EQ(p.state->key, key_before);
  EXPECT_EQ(p.white_king_sq, kings_before[WHITE]);
  EXPECT_EQ(p.black_king_sq, kings_before[BLACK]);
}

INSTANTIATE_TEST_SUITE_P(Board, Castling, ::testing::ValuesIn(castling_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Moving the king or a castling rook, or losing that rook, takes the rights away; the rights
// follow the rules' squares, not the standard ones.
TEST(CastlingRights, LostWithTheKingOrTheRook) {
  const struct {
    const char* fen;
    Square from, to;
    int rights_after;
  } cases[] = {
      {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", B1, B2, 1 | 4 | 8},      // the a-side rook
      {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", H1, H2, 2 | 4 | 8},      // the h-side rook
      {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", G1, F2, 4 | 8},          // the king
      {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", B1, B8, 1 | 4},          // the a-side rooks take
      {"1r4kr/8/8/8/8/8/8/RR4KR w HBhb - 0 1", A1, A2, 1 | 2 | 4 | 8},  // not a castling rook
  };
  for (const auto& c : cases) {
    TestPosition pos;
    test_fen::set_fen(*pos, c.fen);
    make_move_uncounted(*pos, make_move_code(c.from, c.to));
    EXPECT_EQ(pos->state->castling, c.rights_after) << c.fen << " " << c.from << "-" << c.to;
    EXPECT_EQ(pos->state->key, derive_state(*pos).key) << c.fen;
  }
}

}  // namespace
