// Move generators: order, scores, check and block marks, and the edge cases of captures,
// promotions, evasions and gain-filtered quiet moves.  Completeness is perft's job.
#include "board/movegen.h"

#include <gtest/gtest.h>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/history.h"
#include "test_fen.h"

using namespace board;
using namespace board::sq;
using test_fen::TestPosition;

namespace {

using Entries = std::vector<uint32_t>;

ScoredMove entry(Square from, Square to, uint32_t score_high16, int flag = 0) {
  return (score_high16 << 16) | make_move_code(from, to, flag);
}

template <class Generate>
Entries generate(Position& p, Generate generate_into) {
  compute_attacks(p);
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_into(list);
  EXPECT_EQ(*end, 0u);
  return Entries(static_cast<const ScoredMove*>(list), end);
}

Entries captures(Position& p, Bitboard targets) {
  return generate(p, [&](ScoredMove* list) {
    return p.white_to_move ? generate_captures<WHITE>(p, list, targets)
                           : generate_captures<BLACK>(p, list, targets);
  });
}
Entries captures(Position& p) {
  return captures(p, p.white_to_move ? p.piece_bb[ALL_BLACK] : p.piece_bb[ALL_WHITE]);
}
Entries quiets(Position& p) {
  return generate(p, [&](ScoredMove* list) {
    return p.white_to_move ? generate_quiets<WHITE>(p, list) : generate_quiets<BLACK>(p, list);
  });
}
Entries evasions(Position& p, Bitboard targets = ~Bitboard(0)) {
  return generate(p, [&](ScoredMove* list) {
    return p.white_to_move ? generate_evasions<WHITE>(p, list, targets)
                           : generate_evasions<BLACK>(p, list, targets);
  });
}
Entries gain_quiets(Position& p, int min_gain) {
  return generate(p, [&](ScoredMove* list) {
    return p.white_to_move ? generate_gain_quiets<WHITE>(p, list, min_gain)
                           : generate_gain_quiets<BLACK>(p, list, min_gain);
  });
}

std::vector<std::string> texts(const Entries& list) {
  std::vector<std::string> out;
  for (const uint32_t e : list) out.push_back(test_fen::move_text(e));
  return out;
}

class Generators : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_history();
    reset_max_gain();
  }
  void TearDown() override {
    reset_history();
    reset_max_gain();
  }
  void set(const char* fen) { test_fen::set_fen(*pos, fen); }
  TestPosition pos;
};

TEST_F(Generators, InitialQuietMoves) {
  set(test_fen::START_FEN);
  const Entries list = quiets(*pos);
  EXPECT_EQ(texts(list),
            (std::vector<std::string>{"a2a4", "a2a3", "b2b4", "b2b3", "c2c4", "c2c3", "d2d4",
                                      "d2d3", "e2e4", "e2e3", "f2f4", "f2f3", "g2g4", "g2g3",
                                      "h2h4", "h2h3", "b1a3", "b1c3", "g1f3", "g1h3"}));
  for (const uint32_t e : list)
    EXPECT_EQ(e >> 15, 2048u << 1) << test_fen::move_text(e);  // no mark
  EXPECT_TRUE(captures(*pos).empty());
}

TEST_F(Generators, QuietScoresComeFromTheThreadsHistory) {
  set(test_fen::START_FEN);
  pos->thread_index = 3;
  history[3][W_KNIGHT][F3] = 777;
  history[0][W_KNIGHT][C3] = 999;  // another thread's table
  const Entries list = quiets(*pos);
  EXPECT_EQ(list[18], entry(G1, F3, 777));
  EXPECT_EQ(list[17], entry(B1, C3, 2048));
}

// Order: castling, pawn pushes, queens, rooks, bishops, king, knights, under-promotions.
TEST_F(Generators, QuietOrderAndCheckMarks) {
  set("4k3/6P1/8/q7/8/8/3P4/R3K2R w KQ - 0 1");
  const Entries list = quiets(*pos);
  const std::vector<std::string> t = texts(list);
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[0], "e1g1");
  EXPECT_EQ(t[1], "e1c1");
  EXPECT_EQ(t[2], "d2d4");  // double push first
  EXPECT_EQ(t[3], "d2d3");
  // g7-g8 under-promotions come last: knight (no check from g8), rook, bishop.
  EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()),
            (std::vector<std::string>{"g7g8n", "g7g8r", "g7g8b"}));
  // Only h1-h8 attacks the king from its destination.
  for (const uint32_t e : list)
    EXPECT_EQ((e & MARK_BIT) != 0, test_fen::move_text(e) == "h1h8") << test_fen::move_text(e);
}

// The check mark of a quiet move is set exactly when the moved piece attacks the enemy
// king from its destination (castling, king moves and promotions carry none).
TEST_F(Generators, CheckMarkMeansDirectCheck) {
  const auto cases = test_fen::read_perft_file(QUARNEL_DATA_DIR "/perft.epd");
  for (const auto& c : cases) {
    set(c.fen.c_str());
    compute_attacks(*pos);
    if (in_check(*pos)) continue;
    for (const uint32_t e : quiets(*pos)) {
      const Move m = Move(e & MOVE_MASK);
      const bool plain =
          !is_castle(m) && !is_promotion(m) && kind_of(pos->board[move_from(m)]) != KING;
      make_move_uncounted(*pos, m);
      compute_attacks(*pos);
      const Bitboard checkers =
          pos->white_to_move ? pos->state->white_king_checkers : pos->state->black_king_checkers;
      const bool direct = (checkers & square_bit[move_to(m)]) != 0;
      unmake_move_by_side(*pos, m);
      compute_attacks(*pos);
      EXPECT_EQ((e & MARK_BIT) != 0, plain && direct) << c.fen << " " << test_fen::move_text(m);
    }
  }
}

TEST_F(Generators, CaptureScoresFollowTheTables) {
  set("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const Entries list = captures(*pos);
  ASSERT_EQ(list.size(), 8u);
  // Pawns (both capture towards the h-file here), knights, bishops, the queen; by destination.
  EXPECT_EQ(texts(list), (std::vector<std::string>{"g2h3", "d5e6", "e5g6", "e5d7", "e5f7", "e2a6",
                                                   "f3h3", "f3f6"}));
  EXPECT_EQ(list[0] >> 16, 0xB010u);  // pawn takes pawn
  EXPECT_EQ(list[2] >> 16, 0xAF00u);  // knight takes pawn
  EXPECT_EQ(list[5] >> 16, 0xBE10u);  // bishop takes bishop
  EXPECT_EQ(list[6] >> 16, 0xAC00u);  // queen takes pawn
  EXPECT_EQ(list[7] >> 16, 0xB400u);  // queen takes knight
}

TEST_F(Generators, PromotionsInTheCaptureList) {
  // Black pawn on e2: the queen promotion, and the knight promotion only when it checks.
  set("4k3/8/8/8/8/7K/4p3/8 b - - 0 1");
  EXPECT_EQ(captures(*pos), (Entries{entry(E2, E1, 0xD800, FLAG_PROMO_QUEEN)}));
  for (const char* fen : {"4k3/8/8/8/8/5K2/4p3/8 b - - 0 1", "4k3/8/8/8/8/3K4/4p3/8 b - - 0 1",
                          "4k3/8/8/8/8/8/2K1p3/8 b - - 0 1", "4k3/8/8/8/8/8/4p1K1/8 b - - 0 1"}) {
    set(fen);
    EXPECT_EQ(captures(*pos), (Entries{entry(E2, E1, 0xD800, FLAG_PROMO_QUEEN),
                                       entry(E2, E1, 0xC200, FLAG_PROMO_KNIGHT)}))
        << fen;
  }
  // Capture-promotions: the score of the capture plus the promotion bonus, a-side first.
  set("r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(captures(*pos), (Entries{entry(B7, B8, 0xD800, FLAG_PROMO_QUEEN),
                                     entry(B7, A8, 0xC820 + 0x2800, FLAG_PROMO_QUEEN),
                                     entry(B7, C8, 0xB820 + 0x2800, FLAG_PROMO_QUEEN)}));
  set("r1n5/1P6/3k4/8/8/8/8/4K3 w - - 0 1");  // the knight on c8 would check d6
  EXPECT_EQ(captures(*pos), (Entries{entry(B7, B8, 0xD800, FLAG_PROMO_QUEEN),
                                     entry(B7, A8, 0xC820 + 0x2800, FLAG_PROMO_QUEEN),
                                     entry(B7, C8, 0xB820 + 0x2800, FLAG_PROMO_QUEEN),
                                     entry(B7, C8, 0xB820 + 0x1A00, FLAG_PROMO_KNIGHT)}));
  // The quiet list holds the rest: knight (when not checking), rook and bishop promotions.
  EXPECT_EQ(texts(quiets(*pos)).size(),
            5u + 3 + 3 + 2);  // king moves, b8, a8, c8 without the knight
}

TEST_F(Generators, EnPassantComesFirstWhateverTheTargets) {
  set("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const Entries list = captures(*pos, 0);
  EXPECT_EQ(list, (Entries{entry(E5, D6, 0xB010, FLAG_EP)}));
  // Two capturers: the pawn on the h-side of the square first.
  set("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(captures(*pos, 0),
            (Entries{entry(E5, D6, 0xB010, FLAG_EP), entry(C5, D6, 0xB010, FLAG_EP)}));
  set("4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1");
  EXPECT_EQ(captures(*pos, 0),
            (Entries{entry(E4, D3, 0xB010, FLAG_EP), entry(C4, D3, 0xB010, FLAG_EP)}));
}

TEST_F(Generators, UnattackedTargetsLeaveOnlyEnPassantAndPromotions) {
  set("4k3/1P6/8/3pP3/8/8/r7/4K3 w - d6 0 1");
  const Entries list = captures(*pos);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"e5d6", "b7b8q"}));
}

TEST_F(Generators, DoubleCheckAllowsOnlyKingMoves) {
  // Rook e8 and knight d3 both check the king on e1.
  set("4r2k/8/8/8/8/3n4/8/R3K3 w - - 0 1");
  const Entries list = evasions(*pos);
  for (const uint32_t e : list) {
    EXPECT_EQ(move_from(e), E1) << test_fen::move_text(e);
    EXPECT_NE(move_to(e), E2) << "stays on the rook's line";
    EXPECT_EQ(e >> 16, 0x0700u);
  }
  EXPECT_EQ(texts(list), (std::vector<std::string>{"e1d1", "e1f1", "e1d2"}));
}

TEST_F(Generators, AdjacentPawnCheckLeavesTheDiagonalOpen) {
  // The pawn on d5 checks the king on e4, which may step to f3, behind it on the diagonal.
  set("4k3/8/8/3p4/4K3/8/8/8 w - - 0 1");
  EXPECT_EQ(texts(evasions(*pos)), (std::vector<std::string>{"e4d3", "e4e3", "e4f3", "e4d4", "e4f4",
                                                             "e4d5", "e4e5", "e4f5"}));
  set("4k3/8/8/8/8/8/5p2/4K3 w - - 0 1");
  EXPECT_EQ(texts(evasions(*pos)),
            (std::vector<std::string>{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
}

TEST_F(Generators, EvasionOrderAndScores) {
  // The knight on d3 checks e1: king moves, pawn captures (the a-side pawn first), pieces.
  set("4k3/8/8/8/8/3n4/1NP1P3/4K3 w - - 0 1");
  EXPECT_EQ(evasions(*pos),
            (Entries{entry(E1, D1, 0x0700), entry(E1, F1, 0x0700), entry(E1, D2, 0x0700),
                     entry(C2, D3, 0xB820), entry(E2, D3, 0xB820), entry(B2, D3, 0xB710)}));
  // Targets restrict every evasion, king moves included.
  EXPECT_EQ(evasions(*pos, square_bit[D3]),
            (Entries{entry(C2, D3, 0xB820), entry(E2, D3, 0xB820), entry(B2, D3, 0xB710)}));
}

TEST_F(Generators, EvasionPromotionsAndBlocks) {
  // The rook on a8 checks h8 along the rank: b7 takes it, b7-b8 and c7-c8 block, each as
  // four promotions with only the queen scored.
  set("r6K/1PP5/8/8/8/8/8/4k3 w - - 0 1");
  const Entries list = evasions(*pos);
  const uint32_t take = 0xC820;
  EXPECT_EQ(
      list,
      (Entries{
          entry(H8, G7, 0x0700), entry(H8, H7, 0x0700),
          entry(B7, A8, take + 0x2000, FLAG_PROMO_QUEEN), entry(B7, A8, 0, FLAG_PROMO_KNIGHT),
          entry(B7, A8, 0, FLAG_PROMO_ROOK), entry(B7, A8, 0, FLAG_PROMO_BISHOP),
          entry(B7, B8, 0x0600, FLAG_PROMO_QUEEN) | MARK_BIT, entry(B7, B8, 0, FLAG_PROMO_KNIGHT),
          entry(B7, B8, 0, FLAG_PROMO_ROOK), entry(B7, B8, 0, FLAG_PROMO_BISHOP),
          entry(C7, C8, 0x0600, FLAG_PROMO_QUEEN) | MARK_BIT, entry(C7, C8, 0, FLAG_PROMO_KNIGHT),
          entry(C7, C8, 0, FLAG_PROMO_ROOK), entry(C7, C8, 0, FLAG_PROMO_BISHOP)}));
}

TEST_F(Generators, EvasionBlocksCarryTheBlockMark) {
  // Rook e8 checks e1; blocks by the pawn (single, double), knight, bishop and queen.
  set("4r2k/8/8/8/8/5B2/3P2N1/3QK3 w - - 0 1");
  const Entries list = evasions(*pos);
  for (const uint32_t e : list) {
    const bool king = move_from(e) == E1;
    EXPECT_EQ((e & MARK_BIT) != 0, !king && pos->board[move_to(e)] == EMPTY)
        << test_fen::move_text(e);
  }
  EXPECT_EQ(texts(list),
            (std::vector<std::string>{"e1f1", "e1f2", "g2e3", "f3e2", "f3e4", "d1e2"}));
  EXPECT_EQ(list[2] >> 15, (0x0500u << 1) | 1);  // knight block: score 0x0500 and the mark
}

TEST_F(Generators, EnPassantAnswersACheckByThePawn) {
  // d7-d5 checks the king on e4 (the pawn on d5); e5xd6 takes it en passant, the a-side
  // capturer first.
  set("4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1");
  const Entries list = evasions(*pos);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"e4d3", "e4e3", "e4f3", "e4d4", "e4f4", "e4d5",
                                                   "e4f5", "c5d6", "e5d6"}));
  EXPECT_EQ(list[7], entry(C5, D6, 0xB010, FLAG_EP));
}

TEST_F(Generators, GainQuietsFilterAndSort) {
  set(test_fen::START_FEN);
  // Above every recorded gain (all 0): an empty list.
  EXPECT_TRUE(gain_quiets(*pos, 1).empty());
  // Everything at 0, in generation order sorted by entry: pawn moves then knights.
  EXPECT_EQ(gain_quiets(*pos, 0).size(), 20u);
  max_gain[0][W_KNIGHT][G1 * 64 + F3] = 40;
  max_gain[0][W_PAWN][E2 * 64 + E4] = 40;
  max_gain[0][W_PAWN][A2 * 64 + A3] = -5;
  max_gain[0][W_PAWN][H2 * 64 + H3] = 12;
  const Entries list = gain_quiets(*pos, -5);
  ASSERT_EQ(list.size(), 20u);
  // Equal gains: the larger entry first (e2e4 has the larger move code).
  EXPECT_EQ(list[0], (40u << 16) | make_move_code(E2, E4));
  EXPECT_EQ(list[1], (40u << 16) | make_move_code(G1, F3));
  EXPECT_EQ(list[2], (12u << 16) | make_move_code(H2, H3));
  EXPECT_EQ(list.back(), (uint32_t(uint16_t(-5)) << 16) | make_move_code(A2, A3));
  EXPECT_EQ(gain_quiets(*pos, 13).size(), 2u);
  EXPECT_EQ(gain_quiets(*pos, 41).size(), 0u);
}

}  // namespace
