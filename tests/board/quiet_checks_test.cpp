// Quiet checking moves: the worked cases, and a cross-check on many positions that every
// listed move gives check and that no move the rules call for is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/movegen.h"
#include "board/see.h"
#include "test_fen.h"

using namespace board;
using namespace board::sq;
using test_fen::TestPosition;

namespace {

std::vector<std::string> quiet_checks(Position& p, Bitboard excluded = 0) {
  compute_attacks(p);
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = p.white_to_move ? generate_quiet_checks<WHITE>(p, list, excluded)
                                          : generate_quiet_checks<BLACK>(p, list, excluded);
  std::vector<std::string> out;
  for (const ScoredMove* e = list; e != end; ++e) out.push_back(test_fen::move_text(*e));
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& move) {
  return std::find(list.begin(), list.end(), move) != list.end();
}

TEST(QuietChecks, DiscoveredByAKnightInFrontOfTheRook) {
  TestPosition pos;
  test_fen::set_fen(*pos, "r3k3/8/8/n7/8/8/8/K7 b - - 0 1");
  // Every knight move uncovers the rook; a5-b3 also checks directly, so it comes twice.
  EXPECT_EQ(quiet_checks(*pos), (std::vector<std::string>{"a5b3", "a5c4", "a5c6", "a5b7", "a5b3"}));
  EXPECT_EQ(quiet_checks(*pos, square_bit[C4] | square_bit[B3]),
            (std::vector<std::string>{"a5c6", "a5b7"}));
}

TEST(QuietChecks, PawnGuardedCheckSquares) {
  TestPosition pos;
  // The queen check on e3 is guarded by the pawn on d2 ...
  test_fen::set_fen(*pos, "7k/8/7q/8/8/8/3P4/4K3 b - - 0 1");
  EXPECT_FALSE(contains(quiet_checks(*pos), "h6e3"));
  // ... unless that pawn is pinned by the bishop on a5.
  test_fen::set_fen(*pos, "7k/8/7q/b7/8/8/3P4/4K3 b - - 0 1");
  EXPECT_TRUE(contains(quiet_checks(*pos), "h6e3"));
}

TEST(QuietChecks, KnightGuardedCheckSquaresForRooksAndQueens) {
  TestPosition pos;
  // Ra1xa8 checks h8 and survives the exchange, but a knight guards a8.
  test_fen::set_fen(*pos, "b6k/8/1n6/8/4Q3/8/8/R3K3 w - - 0 1");
  EXPECT_FALSE(contains(quiet_checks(*pos), "a1a8"));
  test_fen::set_fen(*pos, "b6k/8/8/8/4Q3/8/8/R3K3 w - - 0 1");
  EXPECT_TRUE(contains(quiet_checks(*pos), "a1a8"));
}

TEST(QuietChecks, PawnPushChecksNeedSupport) {
  TestPosition pos;
  // f7-f5 checks the king on e4 only when the pawn is backed up or f5 already covered.
  test_fen::set_fen(*pos, "k7/5p2/8/8/4K3/8/8/8 b - - 0 1");
  EXPECT_FALSE(contains(quiet_checks(*pos), "f7f5"));
  test_fen::set_fen(*pos, "k4r2/5p2/8/8/4K3/8/8/8 b - - 0 1");
  EXPECT_TRUE(contains(quiet_checks(*pos), "f7f5"));
  test_fen::set_fen(*pos, "k7/5p2/7n/8/4K3/8/8/8 b - - 0 1");
  EXPECT_TRUE(contains(quiet_checks(*pos), "f7f5"));
  // White's mirror: c2-c4 checks the king on d5 with the rook behind.
  test_fen::set_fen(*pos, "8/8/8/3k4/8/8/2P5/2R1K3 w - - 0 1");
  EXPECT_TRUE(contains(quiet_checks(*pos), "c2c4"));
  test_fen::set_fen(*pos, "8/8/8/3k4/8/8/2P5/4K3 w - - 0 1");
  EXPECT_FALSE(contains(quiet_checks(*pos), "c2c4"));
}

struct DiscoveredCase {
  const char* name;
  const char* fen;
  std::vector<std::string> moves;
};

// Each kind of piece in front of a slider; the queen in front of a slider never counts.
// Each kind of piece in front of a slider (a queen there would already give check); a move
// that also checks directly comes twice.
const DiscoveredCase discovered_cases[] = {
    {"RookInFrontOfBishop",
     "7k/8/8/8/8/2R5/1B6/K7 w - - 0 1",
     {"c3c1", "c3c2", "c3a3", "c3b3", "c3d3", "c3e3", "c3f3", "c3g3", "c3h3", "c3c4", "c3c5",
      "c3c6", "c3c7", "c3c8", "c3c8", "c3h3"}},
    {"BishopInFrontOfRook", "8/8/8/8/8/4K3/8/R1B4k w - - 0 1", {"c1b2", "c1d2", "c1a3"}},
    {"KingLeavesTheRank", "8/8/8/8/8/8/8/R1K4k w - - 0 1", {"c1b2", "c1c2", "c1d2"}},
    {"PawnInFrontOfBishop", "8/7k/8/8/8/1r6/2P5/1B2K3 w - - 0 1", {"c2c3", "c2c4", "c2b3"}},
    {"PawnInFrontOfRook", "8/8/8/8/8/1p1p4/R1P4k/4K3 w - - 0 1", {"c2c3", "c2c4", "c2d3", "c2b3"}},
    {"BlackRookInFrontOfBishop",
     "k7/1b6/2r5/8/8/8/8/7K b - - 0 1",
     {"c6c8", "c6a6", "c6b6", "c6d6", "c6e6", "c6f6", "c6g6", "c6h6", "c6c1", "c6c2", "c6c3",
      "c6c4", "c6c5", "c6c7", "c6c1", "c6h6"}},
};

class DiscoveredChecks : public ::testing::TestWithParam<DiscoveredCase> {};

TEST_P(DiscoveredChecks, ListsEveryMoveOfTheBlocker) {
  const DiscoveredCase& c = GetParam();
  TestPosition pos;
  test_fen::set_fen(*pos, c.fen);
  std::vector<std::string> got = quiet_checks(*pos), expected = c.moves;
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(Board, DiscoveredChecks, ::testing::ValuesIn(discovered_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuietChecks, NoneAvailable) {
  TestPosition pos;
  test_fen::set_fen(*pos, test_fen::START_FEN);
  EXPECT_TRUE(quiet_checks(*pos).empty());
}

// The model of the list, from making every pseudo-legal move and looking at the checkers it
// produces: the list must hold exactly the checking moves the rules call for (a move may
// come twice), and each of them must give check.
template <Color Us>
void cross_check(Position& p, Bitboard excluded, const std::string& where) {
  constexpr Color Them = ~Us;
  compute_attacks(p);
  const PositionState before = *p.state;
  ScoredMove checks[MAX_MOVES], all[MAX_MOVES];
  const ScoredMove* checks_end = generate_quiet_checks<Us>(p, checks, excluded);
  const ScoredMove* all_end = generate_all<Us>(p, all);
  std::vector<Move> listed;
  for (const ScoredMove* e = checks; e != checks_end; ++e) listed.push_back(Move(*e));
  const std::vector<ScoredMove> pseudo_legal(static_cast<const ScoredMove*>(all), all_end);

  const Square enemy_king = king_sq_of<Them>(p);
  const Bitboard blockers = xray_blockers_of<Us>(before);
  const Bitboard their_pawns = p.piece_bb[CODE<Them, PAWN>] & ~blockers;
  const Bitboard their_knights = p.piece_bb[CODE<Them, KNIGHT>] & ~blockers;
  const Bitboard backers = p.piece_bb[CODE<Us, ROOK>] | p.piece_bb[CODE<Us, QUEEN>];

  auto gives_check = [&](Move m, Bitboard& checkers) {
    make_move_uncounted(p, m);
    compute_attacks(p);
    checkers = king_checkers_of<Them>(*p.state);
    unmake_move_by_side(p, m);
    compute_attacks(p);
    return checkers != 0;
  };

  std::vector<Move> required_moves;
  for (const Move m : listed) {
    Bitboard checkers = 0;
    const auto pseudo = std::find_if(pseudo_legal.begin(), pseudo_legal.end(),
                                     [&](ScoredMove e) { return Move(e & MOVE_MASK) == m; });
    EXPECT_NE(pseudo, pseudo_legal.end())
        << where << " lists a move that is not pseudo-legal: " << test_fen::move_text(m);
    EXPECT_FALSE(excluded & square_bit[move_to(m)]) << where << " " << test_fen::move_text(m);
    EXPECT_TRUE(gives_check(m, checkers))
        << where << " " << test_fen::move_text(m) << " gives no check";
  }

  for (const ScoredMove e : pseudo_legal) {
    const Move m = Move(e & MOVE_MASK);
    const Square from = move_from(m), to = move_to(m);
    if (is_castle(m) || is_promotion(m) || is_en_passant(m)) continue;
    if (excluded & square_bit[to]) continue;
    Bitboard checkers = 0;
    if (!gives_check(m, checkers)) continue;
    const int kind = kind_of(p.board[from]);
    const bool capture = p.board[to] != EMPTY;
    const bool direct = checkers & square_bit[to];
    const bool discovered = checkers & ~square_bit[to];

    bool required = false;
    if (discovered && (blockers & square_bit[from]) && kind != QUEEN) {
      if (kind == KING) {
        const Bitboard off_line = (rook_lines[enemy_king] & square_bit[from])
                                      ? not_rook_lines[enemy_king]
                                      : not_bishop_lines[enemy_king];
        required = !(attacks_of<Them>(before) & square_bit[to]) && (off_line & square_bit[to]);
      } else {
        required = true;
      }
    }
    if (direct && kind != PAWN && kind != KING) {
      const bool fear_knights = kind == ROOK || kind == QUEEN;
      required |= !(pawn_attacks<Us>(to) & their_pawns) &&
                  !(fear_knights && (knight_attacks[to] & their_knights)) && see_ok<Us>(p, m);
    }
    if (direct && kind == PAWN && capture) required = true;
    if (direct && kind == PAWN && !capture) {
      const bool supported =
          (attacks_of<Us>(before) & square_bit[to]) || (line_attacks(p, from, LINE_FILE) & backers);
      required |= supported && see_ok<Us>(p, m);
    }
    if (required) {
      required_moves.push_back(m);
      EXPECT_NE(std::find(listed.begin(), listed.end(), m), listed.end())
          << where << " misses " << test_fen::move_text(m);
    }
  }
  for (const Move m : listed)
    EXPECT_NE(std::find(required_moves.begin(), required_moves.end(), m), required_moves.end())
        << where << " lists " << test_fen::move_text(m) << ", which the rules leave out";
}

// Positions of the perft file and of random games from them, with no exclusion, with the
// enemy pieces excluded (as after the capture stage) and with random squares excluded.
TEST(QuietChecks, CrossCheckedOnManyPositions) {
  TestPosition pos;
  std::mt19937_64 rng(7);
  const auto cases = test_fen::read_perft_file(QUARNEL_DATA_DIR "/perft.epd");
  int checked = 0;
  for (const auto& c : cases) {
    test_fen::set_fen(*pos, c.fen);
    for (int ply = 0; ply < 40; ++ply) {
      const std::vector<Move> legal = test_fen::legal_moves(*pos);
      if (legal.empty()) break;
      if (!in_check(*pos)) {
        const Bitboard enemies =
            pos->white_to_move ? pos->piece_bb[ALL_BLACK] : pos->piece_bb[ALL_WHITE];
        for (const Bitboard excluded : {Bitboard(0), enemies, rng() & rng()}) {
          const std::string where = c.fen + " ply " + std::to_string(ply);
          if (pos->white_to_move)
            cross_check<WHITE>(*pos, excluded, where);
          else
            cross_check<BLACK>(*pos, excluded, where);
        }
        ++checked;
      }
      if (HasFailure()) return;
      make_move_uncounted(*pos, legal[rng() % legal.size()]);
    }
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace
