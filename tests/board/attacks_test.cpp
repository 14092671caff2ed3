// Attack, check and x-ray information, the move-validity test and remove_moves.
#include "board/attacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "board/bitops.h"
#include "board/movegen.h"
#include "test_fen.h"

using namespace board;
using namespace board::sq;
using test_fen::TestPosition;

namespace {

Bitboard bits(std::initializer_list<int> squares) {
  Bitboard b = 0;
  for (int s : squares) b |= 1ULL << s;
  return b;
}

// Positions of every kind: the perft file (pins, checks, castling, en passant, promotions).
const std::vector<test_fen::PerftCase>& perft_positions() {
  // The function-local static is filled on the first call, so the tests sharing these cases parse
  // the file once per run.
  static const auto cases = test_fen::read_perft_file(QUARNEL_DATA_DIR "/perft.epd");
  return cases;
}

// A slow, obviously right model of the attack fields: walk every ray square by square.
struct ModelAttacks {
  // Indexed by the attacker's colour. A square held by the attacker's own piece counts too, so
  // defended pieces are included.
  Bitboard attacks[2] = {0, 0};
  Bitboard checkers_of[2] = {0, 0};  // pieces checking the king of that colour
  // The index is the slider's colour; the blocker itself may be of either colour.
  Bitboard blockers[2] = {0, 0};  // lone pieces between a slider of that colour and the enemy king
  // [slider colour][blocker square] = the slider's square. It means something only where the
  // blockers bit is set, because the 0 elsewhere is itself a valid square number.
  int xray_from[2][64] = {};
};

// Visits the board once and gathers, for each piece, its attack set in `a`. Steppers test their
// fixed offsets. Sliders walk each ray, adding squares up to and including the first piece, then
// go on without adding any, only to learn whether exactly one piece stands before the enemy king.
// Checkers fall out of the finished set.
ModelAttacks model_attacks(const Position& p) {
  ModelAttacks m;
  const int king_deltas[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                 {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  const int knight_deltas[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                   {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  // Must be tested before make_square, since a file or rank outside 0 to 7 names no square.
  auto on_board = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
  for (Square s = 0; s < 64; ++s) {
    const int piece = p.board[s];
    if (!piece) continue;
    const int c = color_of(piece), kind = kind_of(piece);
    const Square enemy_king = c == WHITE ? p.black_king_sq : p.white_king_sq;
    Bitboard a = 0;
    const int f = file_of(s), r = rank_of(s);
    if (kind == PAWN) {
      const int dr = c == WHITE ? 1 : -1;
      // Both diagonals count whether or not anything stands there; pushes are not attacks.
      for (int df : {-1, 1})
        if (on_board(f + df, r + dr)) a |= 1ULL << make_square(f + df, r + dr);
    } else if (kind == KNIGHT || kind == KING) {
      for (const auto& d : kind == KNIGHT ? knight_deltas : king_deltas)
        if (on_board(f + d[0], r + d[1])) a |= 1ULL << make_square(f + d[0], r + d[1]);
    } else {
      // The king's eight steps serve as the eight ray directions.
      for (const auto& d : king_deltas) {
        const bool straight = d[0] == 0 || d[1] == 0;
        // Bishops skip the straight directions and rooks the diagonal ones; a queen passes both
        // tests and walks all eight.
        if (straight ? (kind == LIGHT_BISHOP || kind == DARK_BISHOP) : kind == ROOK) continue;
        // Counts the pieces already passed on this ray, not the one on the current square.
        int between = 0;
        Square first = -1;
        for (int ff = f + d[0], rr = r + d[1]; on_board(ff, rr); ff += d[0], rr += d[1]) {
          const Square t = make_square(ff, rr);
          // Runs before the piece on `t` is counted, so the first piece met is still attacked and
          // the squares behind it are not.
          if (between == 0) a |= 1ULL << t;
          if (t == enemy_king) {
            // With 0 pieces passed the slider gives check, and with 2 or more nothing is pinned;
            // neither records a blocker.
            if (between == 1) {
              m.blockers[c] |= 1ULL << first;
              // Written at most once per blocker: it shares just one line with the king, and a
              // second slider further back on that line has passed two pieces.
              m.xray_from[c][first] = s;
            }
            break;
          }
          if (p.board[t]) {
            if (++between == 1) first = t;
          }
        }
      }
    }
    m.attacks[c] |= a;
    // Stored under the colour of the checked king, hence the flip of `c`.
    if (a & (1ULL << enemy_king)) m.checkers_of[c ^ 1] |= 1ULL << s;
  }
  return m;
}

// Recomputes the fields first, so the position is modified. `where` ends up in each failure
// message, as many positions pass through here.
void expect_matches_model(Position& p, const std::string& where) {
  compute_attacks(p);
  const ModelAttacks m = model_attacks(p);
  const PositionState& st = *p.state;
  EXPECT_EQ(st.white_attacks, m.attacks[WHITE]) << where;
  EXPECT_EQ(st.black_attacks, m.attacks[BLACK]) << where;
  EXPECT_EQ(st.white_king_checkers, m.checkers_of[WHITE]) << where;
  EXPECT_EQ(st.black_king_checkers, m.checkers_of[BLACK]) << where;
  EXPECT_EQ(st.white_xray_blockers, m.blockers[WHITE]) << where;
  EXPECT_EQ(st.black_xray_blockers, m.blockers[BLACK]) << where;
  // The slider squares are compared at blocker squares only; the model has no answer for the
  // others.
  for (Bitboard b = m.blockers[WHITE]; b;) {
    const Square s = pop_lowest(b);
    EXPECT_EQ(p.white_xray_from[s], m.xray_from[WHITE][s]) << where << " blocker " << s;
  }
  for (Bitboard b = m.blockers[BLACK]; b;) {
    const Square s = pop_lowest(b);
    EXPECT_EQ(p.black_xray_from[s], m.xray_from[BLACK][s]) << where << " blocker " << s;
  }
}

TEST(ComputeAttacks, InitialPosition) {
  TestPosition pos;
  test_fen::set_fen(*pos, test_fen::START_FEN);
  compute_attacks(*pos);
  const PositionState& st = *pos->state;
  // Ranks count from 0, so these are the second and third. On the first rank A1 and H1 are missing
  // because no white piece defends the corner rooks.
  EXPECT_EQ(st.white_attacks, rank_bb(1) | rank_bb(2) | bits({B1, C1, D1, E1, F1, G1}));
  EXPECT_EQ(st.black_attacks, rank_bb(6) | rank_bb(5) | bits({B8, C8, D8, E8, F8, G8}));
  EXPECT_EQ(st.white_king_checkers | st.black_king_checkers, 0u);
  EXPECT_EQ(st.white_xray_blockers | st.black_xray_blockers, 0u);
}

TEST(ComputeAttacks, LoneBlockersAndCheckers) {
  // The expectations read the state straight after set_fen, without calling compute_attacks, so
  // this test relies on set_fen leaving the attack fields filled in.
  TestPosition pos;
  // A black pawn alone between the rook and the king is pinned.
  test_fen::set_fen(*pos, "4k3/8/8/4p3/8/8/8/K3R3 w - - 0 1");
  EXPECT_EQ(pos->state->white_xray_blockers, bits({E5}));
  EXPECT_EQ(pos->white_xray_from[E5], E1);
  // Two pieces in between: no blocker.
  test_fen::set_fen(*pos, "4k3/8/4n3/4p3/8/8/8/K3R3 w - - 0 1");
  EXPECT_EQ(pos->state->white_xray_blockers, 0u);
  // A white knight in front of the rook gives discovered check when it moves.
  test_fen::set_fen(*pos, "4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1");
  EXPECT_EQ(pos->state->white_xray_blockers, bits({E4}));
  // A checking bishop is a checker and records no blocker.
  test_fen::set_fen(*pos, "4k3/8/8/8/B7/8/8/K7 b - - 0 1");
  EXPECT_EQ(pos->state->black_king_checkers, bits({A4}));
  EXPECT_EQ(pos->state->white_xray_blockers, 0u);
  // A queen pins along a diagonal; a black rook pins along the file.
  test_fen::set_fen(*pos, "4r2k/8/8/8/3b4/8/4N3/Q3K3 w - - 0 1");
  // The field belongs to the slider's side: the white set holds the black bishop on D4, and the
  // black set below holds the white knight on E2.
  EXPECT_EQ(pos->state->white_xray_blockers, bits({D4}));
  EXPECT_EQ(pos->white_xray_from[D4], A1);
  EXPECT_EQ(pos->state->black_xray_blockers, bits({E2}));
  EXPECT_EQ(pos->black_xray_from[E2], E8);
}

TEST(ComputeAttacks, MatchesRayWalkingModel) {
  TestPosition pos;
  for (const auto& c : perft_positions()) {
    test_fen::set_fen(*pos, c.fen);
    expect_matches_model(*pos, c.fen);
    // And one ply later, through make-move's incremental occupancy sets.
    for (const Move m : test_fen::legal_moves(*pos)) {
      make_move_uncounted(*pos, m);
      expect_matches_model(*pos, c.fen + " after " + test_fen::move_text(m));
      // Each move has to start from the same position, so the last one is taken back before the
      // next is made.
      unmake_move_by_side(*pos, m);
    }
    // EXPECT does not stop the test, so this ends it after the first position with a mismatch,
    // once its moves are done.
    if (HasFailure()) break;
  }
}

// move_is_valid for the side to move.
bool valid(const Position& p, Move m) {
  // The side is a template argument, so the run-time flag has to choose between two
  // instantiations.
  return p.white_to_move ? move_is_valid<WHITE>(p, m) : move_is_valid<BLACK>(p, m);
}

struct ValidityCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* name;
  const char* fen;
  Move move;
  bool valid;
};

// Several refusals have an accepted twin that differs in one detail: E7 to E8 fails without a
// promotion flag and passes with one. In CastlingThroughAttackedSquare the rook on f2 attacks f1
// but neither e1 nor g1, so only the crossed square can cause the refusal.
const ValidityCase validity_cases[] = {
    {"PushOntoLastRankNeedsPromotion", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", make_move_code(E7, E8),
     false},
    {"PushWithPromotion", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", make_move_code(E7, E8, FLAG_PROMO_ROOK),
     true},
    {"PromotionFlagOffTheLastRank", "7k/8/8/8/8/8/4P3/K7 w - - 0 1",
     make_move_code(E2, E3, FLAG_PROMO_QUEEN), false},
    {"DoublePushOntoEnemyPiece", "7k/8/8/8/4n3/8/4P3/K7 w - - 0 1", make_move_code(E2, E4), false},
    {"DoublePushOverPiece", "7k/8/8/8/8/4n3/4P3/K7 w - - 0 1", make_move_code(E2, E4), false},
    {"DoublePush", "7k/8/8/8/8/8/4P3/K7 w - - 0 1", make_move_code(E2, E4), true},
    {"PawnCaptureNeedsVictim", "7k/8/8/8/8/8/4P3/K7 w - - 0 1", make_move_code(E2, D3), false},
    {"EnPassant", "7k/8/8/3pP3/8/8/8/K7 w - d6 0 1", make_move_code(E5, D6, FLAG_EP), true},
    {"EnPassantWithoutSquare", "7k/8/8/3pP3/8/8/8/K7 w - - 0 1", make_move_code(E5, D6, FLAG_EP),
     false},
    {"CastlingThroughAttackedSquare", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1",
     make_move_code(E1, G1, FLAG_CASTLE), false},
    {"CastlingOutOfCheck", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", make_move_code(E1, G1, FLAG_CASTLE),
     false},
    {"Castling", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", make_move_code(E1, C1, FLAG_CASTLE), true},
    {"CastlingWithoutRight", "4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", make_move_code(E1, G1, FLAG_CASTLE),
     false},
    {"CastlingFlagOnAnotherPiece", "4k3/8/8/8/8/8/8/3QK2R w K - 0 1",
     make_move_code(D1, G1, FLAG_CASTLE), false},
    {"CastlingFlagOnRookMove", "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
     make_move_code(H1, H4, FLAG_CASTLE), false},
    {"KingOntoAttackedSquare", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", make_move_code(E1, E2), false},
    {"KingMove", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", make_move_code(E1, E2), true},
    // A killer capture stays valid when another kind of enemy piece stands there now.
    {"CaptureOfWhateverStandsThere", "4k3/8/8/8/8/1r6/8/N3K3 w - - 0 1", make_move_code(A1, B3),
     true},
    {"PawnOntoEnemyKing", "8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", make_move_code(E2, E3), false},
    {"NoPieceOnOrigin", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", make_move_code(D1, D2), false},
    {"EnemyPieceOnOrigin", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", make_move_code(E8, E7), false},
    {"OwnPieceOnDestination", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", make_move_code(A1, E1), false},
    {"SliderBlocked", "4k3/8/8/8/p7/8/8/R3K3 w - - 0 1", make_move_code(A1, A5), false},
    {"BlackQueenMove", "4k3/8/8/8/8/8/q7/4K3 b - - 0 1", make_move_code(A2, E6), true},
};

class MoveValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(MoveValidity, MatchesTable) {
  const ValidityCase& c = GetParam();
  TestPosition pos;
  test_fen::set_fen(*pos, c.fen);
  EXPECT_EQ(valid(*pos, c.move), c.valid) << c.fen << " " << test_fen::move_text(c.move);
}

INSTANTIATE_TEST_SUITE_P(Board, MoveValidity, ::testing::ValuesIn(validity_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Out of check, every move code is valid exactly when the generators list it, except the
// king captures onto defended squares, which the capture generator leaves to the legality
// test and move_is_valid refuses.  In check, every evasion is valid.
TEST(MoveValidity, AgreesWithGeneratorsOnEveryMoveCode) {
  TestPosition pos;
  for (const auto& c : perft_positions()) {
    test_fen::set_fen(*pos, c.fen);
    compute_attacks(*pos);
    ScoredMove list[MAX_MOVES];
    const ScoredMove* end = generate_all(*pos, list);
    // One flag per move code: codes take 15 bits, so 1 << 15 covers them all, and MOVE_MASK strips
    // the rest of a list entry before it is used as an index.
    std::vector<bool> generated(1 << 15);
    const Square king = pos->white_to_move ? pos->white_king_sq : pos->black_king_sq;
    // The squares attacked by the side not to move, used to leave out listed king moves that end
    // on one.
    const Bitboard danger =
        pos->white_to_move ? pos->state->black_attacks : pos->state->white_attacks;
    for (const ScoredMove* e = list; e != end; ++e)
      if (!(move_from(*e) == king && (danger & square_bit[move_to(*e)])))
        generated[*e & MOVE_MASK] = true;
    // Only one direction is tested in check: listed evasions must be valid, but nothing is claimed
    // about codes that are not listed.
    if (in_check(*pos)) {
      for (const ScoredMove* e = list; e != end; ++e)
        EXPECT_TRUE(valid(*pos, Move(*e & MOVE_MASK))) << c.fen << " " << test_fen::move_text(*e);
      continue;
    }
    // Starts at 1 because code 0 stands for no move. ASSERT stops at the first mismatch instead of
    // reporting up to 32767 of them.
    for (int m = 1; m < (1 << 15); ++m)
      ASSERT_EQ(valid(*pos, Move(m)), generated[m])
          << c.fen << " " << test_fen::move_text(m) << " flag " << move_flag(m);
  }
}

// The score sits above the 16 move bits, so comparing whole entries orders by score first and by
// move code among equal scores. A score must stay below 65536 to fit.
ScoredMove entry(Move m, uint32_t score) { return (score << 16) | m; }

TEST(RemoveMoves, WorkedExample) {
  const Move a = make_move_code(E2, E4), hash = make_move_code(D2, D4), b = make_move_code(G1, F3);
  // The removed move has the highest score, so it would come first if it were only sorted. The
  // other two must swap, 7 before 5, and the freed slot must become 0 like the terminator.
  ScoredMove list[] = {entry(a, 5), entry(hash, 9), entry(b, 7), 0};
  remove_moves(list, list + 3, hash, 0, 0);
  EXPECT_EQ(test_fen::entries(list, list + 4),
            (std::vector<uint32_t>{entry(b, 7), entry(a, 5), 0, 0}));
}

TEST(RemoveMoves, EdgeCases) {
  const Move a = make_move_code(E2, E4), b = make_move_code(G1, F3), c = make_move_code(B1, C3);
  ScoredMove one[] = {entry(a, 3), 0};
  // Neither filter move is in the list, so the single entry must survive; 0 fills the unused third
  // place.
  remove_moves(one, one + 1, b, c, 0);
  EXPECT_EQ(one[0], entry(a, 3));
  // Start equals end, so the entry must stay although its move matches the filter.
  remove_moves(one, one, a, 0, 0);  // empty list
  EXPECT_EQ(one[0], entry(a, 3));
  ScoredMove all[] = {entry(a, 3), entry(b, 4), entry(c, 5), 0};
  // The filters are given in another order than the entries; with all three removed, each slot
  // must read 0.
  remove_moves(all, all + 3, c, a, b);
  EXPECT_EQ(test_fen::entries(all, all + 4), (std::vector<uint32_t>(4, 0)));
  // Bit 15 (the check mark) is not part of the move that is compared.
  ScoredMove marked[] = {entry(a, 3) | MARK_BIT, entry(b, 4), 0};
  remove_moves(marked, marked + 2, a, 0, 0);
  EXPECT_EQ(test_fen::entries(marked, marked + 3), (std::vector<uint32_t>{entry(b, 4), 0, 0}));
}

TEST(RemoveMoves, SortsAndFiltersRandomLists) {
  // The fixed seed lets a failing round be reproduced with the same build.
  std::mt19937 rng(20240601);
  for (int round = 0; round < 2000; ++round) {
    // 0 to 39 entries, so empty lists occur as well.
    const int n = int(rng() % 40);
    std::vector<ScoredMove> list(n + 1, 0);
    // Codes start at 1, so no entry can pass for the 0 terminator. The small ranges make repeated
    // moves, equal scores and filter hits likely.
    for (int i = 0; i < n; ++i) list[i] = entry(Move(1 + rng() % 300), rng() % 8);
    const Move m[3] = {Move(1 + rng() % 300), Move(1 + rng() % 300),
                       Move(rng() % 2 ? 0 : 1 + rng() % 300)};
    std::vector<ScoredMove> expected;
    for (int i = 0; i < n; ++i) {
      const Move mv = Move(list[i] & MOVE_MASK);
      // Drops each copy of a filtered move, not just the first.
      if (mv != m[0] && mv != m[1] && mv != m[2]) expected.push_back(list[i]);
    }
    // Descending by the whole entry, so equal scores have one fixed order: with score 5 twice,
    // code 20 comes before code 10.
    std::sort(expected.begin(), expected.end(), std::greater<>());
    // Pads with zeros to the full n + 1, so the comparison also requires the vacated slots and the
    // terminator to be 0.
    expected.resize(n + 1, 0);
    remove_moves(list.data(), list.data() + n, m[0], m[1], m[2]);
    ASSERT_EQ(list, expected) << "round " << round;
  }
}

}  // namespace
