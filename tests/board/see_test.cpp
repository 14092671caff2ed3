// Static exchange test: the worked exchanges, pinned defenders, x-ray attackers and kings.
#include "board/see.h"

#include <gtest/gtest.h>

#include "board/attacks.h"
#include "test_fen.h"

using namespace board;
using namespace board::sq;

namespace {

struct ExchangeCase {
  const char* name;
  const char* fen;
  Square from, to;
  bool ok;
};

const ExchangeCase exchange_cases[] = {
    // Quick refusal: a knight onto a square a pawn guards (325 - 0 > 100).
    {"KnightOntoPawnGuardedSquare", "4k3/8/8/8/4p3/8/8/4K1N1 w - - 0 1", G1, F3, false},
    {"QuietMoveOntoUnattackedSquare", "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", G1, F3, true},
    // Rook takes a knight defended by a knight: -175; with our pawn also there: +50.
    {"RookTakesKnightDefendedByKnight", "4k3/8/5n2/3n4/8/8/8/3RK3 w - - 0 1", D1, D5, false},
    {"RookTakesKnightWithPawnSupport", "4k3/8/5n2/3n4/4P3/8/8/3RK3 w - - 0 1", D1, D5, true},
    // Bishop onto a square the rook attacks and our pawn defends: -325 + 500 - 100 = 75.
    {"BishopOntoRookAttackedDefendedSquare", "3r3k/8/8/8/8/8/2P5/5B1K w - - 0 1", F1, D3, true},
    {"BishopOntoRookAttackedSquare", "3r3k/8/8/8/8/8/8/5B1K w - - 0 1", F1, D3, false},
    // A knight pinned by the rook on e4 cannot take on d4 ...
    {"PinnedDefenderIgnored", "4k3/8/4n3/8/R3R3/8/8/4K3 w - - 0 1", A4, D4, true},
    // ... unless the pinning rook is the piece that moves.
    {"PinnerMovesPinnedDefenderCounts", "4k3/8/4n3/8/R3R3/8/8/4K3 w - - 0 1", E4, D4, false},
    // A pinned bishop may still take along its pin line.
    {"PinnedDefenderTakesAlongItsLine", "4k3/3b4/8/1B6/8/8/8/2R1K3 w - - 0 1", C1, C6, false},
    // The rook behind the moving rook joins the exchange.
    {"HiddenAttackerBehindTheMover", "3r3k/8/8/8/8/8/3R4/3R3K w - - 0 1", D2, D5, true},
    {"NoAttackerBehindTheMover", "3r3k/8/8/8/8/8/3R4/7K w - - 0 1", D2, D5, false},
    // Doubled enemy rooks outnumber the pair: the second comes in through the first.
    {"HiddenDefenderBehindADefender", "3r3k/3r4/8/8/8/8/3R4/3R3K w - - 0 1", D2, D5, false},
    // A bishop move onto a square a queen attacks and a pawn defends.
    {"QueenRecapturesThenPawn", "4k3/8/7q/8/8/8/3P1B2/4K3 w - - 0 1", F2, E3, true},
    // Kings: ours may not walk into an attacked square; theirs counts as a (last) recapturer.
    {"KingOntoFreeSquare", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", E1, D2, true},
    {"KingOntoPawnGuardedSquare", "4k3/8/8/8/8/4p3/8/4K3 w - - 0 1", E1, D2, false},
    {"KingOntoKnightGuardedSquare", "4k3/8/8/8/8/1n6/8/4K3 w - - 0 1", E1, D2, false},
    {"EnemyKingRecaptures", "8/8/8/8/8/5k2/R7/7K w - - 0 1", A2, E2, false},
    {"EnemyKingCannotRecaptureADefendedSquare", "8/8/8/8/8/5k2/R7/4K3 w - - 0 1", A2, E2, true},
    // Black to move: the same rules mirrored.
    {"BlackKnightOntoPawnGuardedSquare", "4k1n1/8/8/4P3/8/8/8/4K3 b - - 0 1", G8, F6, false},
    {"BlackRookTakesKnightWithPawnSupport", "3rk3/8/8/4p3/3N4/5N2/8/4K3 b - - 0 1", D8, D4, true},
};

class StaticExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(StaticExchange, MatchesWorkedCase) {
  const ExchangeCase& c = GetParam();
  test_fen::TestPosition pos;
  test_fen::set_fen(*pos, c.fen);
  compute_attacks(*pos);
  const Move m = make_move_code(c.from, c.to);
  const bool ok = pos->white_to_move ? see_ok<WHITE>(*pos, m) : see_ok<BLACK>(*pos, m);
  EXPECT_EQ(ok, c.ok) << c.fen << " " << test_fen::move_text(m);
}

INSTANTIATE_TEST_SUITE_P(Board, StaticExchange, ::testing::ValuesIn(exchange_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
