#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../board/test_fen.h"
#include "board/history.h"
#include "board/movegen.h"
#include "search/picker.h"

using namespace board;
using namespace search;

namespace {

// White to move: d3xe4 wins a knight, Nf3xg5 trades knights, Qa2xd5 loses the queen to
// c6xd5; Qa2-a8 is the only quiet check.  The mirrored position, with Black to move, runs
// the other twin of the picker with every square flipped.
const char* const WHITE_FEN = "4k3/8/2p5/3p2n1/4n3/3P1N2/Q7/4K3 w - - 0 1";
const char* const BLACK_FEN = "4k3/q7/3p1n2/4N3/3P2N1/2P5/8/4K3 b - - 0 1";

struct Picked {
  std::vector<std::string> moves;
  std::vector<int> phases;  // the picker's phase right after each move was returned
};

class Picker : public ::testing::TestWithParam<Color> {
 protected:
  void SetUp() override {
    reset_history();
    reset_max_gain();
    test_fen::set_fen(*pos, side() == WHITE ? WHITE_FEN : BLACK_FEN);
  }
  void TearDown() override {
    reset_history();
    reset_max_gain();
  }
  Color side() const { return GetParam(); }

  // Squares and moves are written from White's side; for Black they are mirrored.
  Square square(const std::string& text) const {
    const Square s = test_fen::parse_square(text);
    return side() == WHITE ? s : s ^ 56;
  }
  Move move(const std::string& text) const { return make_move_code(square(text.substr(0, 2)), square(text.substr(2, 2))); }
  std::string text(ScoredMove w) const {
    std::string t;
    for (const Square s : {move_from(w), move_to(w)}) {
      const Square w_view = side() == WHITE ? s : s ^ 56;
      t += char('a' + file_of(w_view));
      t += char('1' + rank_of(w_view));
    }
    return t;
  }
  int piece(int kind) const { return code_of(side(), kind); }
  Bitboard enemy_men() { return pos->piece_bb[code_of(~side(), 0)]; }

  Picked run(MovePicker& mp) {
    Picked out;
    auto next = [&] { return side() == WHITE ? next_move<WHITE>(*pos, mp) : next_move<BLACK>(*pos, mp); };
    while (const ScoredMove w = next()) {
      out.moves.push_back(text(w));
      out.phases.push_back(mp.phase);
      if (out.moves.size() > 300) break;
    }
    EXPECT_EQ(next(), 0u) << "an exhausted picker stays exhausted";
    return out;
  }

  std::vector<std::string> all_moves() {
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_all(*pos, list);
    std::vector<std::string> out;
    for (ScoredMove* w = list; w != end; ++w) out.push_back(text(*w));
    std::sort(out.begin(), out.end());
    return out;
  }

  test_fen::TestPosition pos;
};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_P(Picker, NormalOrderTriesEachMoveOnceStageByStage) {
  history[0][piece(KING)][square("f1")] = 9000;
  history[0][piece(QUEEN)][square("b1")] = 8000;
  pos->state->killer1 = move("f3e5");
  pos->state->killer2 = move("f3g5");  // a killer from another position that is a capture here
  MovePicker mp;
  init_picker(mp, PHASE_NORMAL, move("a2a3"));
  const Picked got = run(mp);

  // Hash move; good captures best first; killer1 (killer2 now captures and came with them);
  // quiet moves by history, a check mark breaking the tie of equal history; the losing
  // capture last.
  const std::vector<std::string> head = {"a2a3", "d3e4", "f3g5", "f3e5", "e1f1", "a2b1", "a2a8"};
  const std::vector<int> head_phases = {1, 2, 2, 4, 5, 5, 5};
  ASSERT_GT(got.moves.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(got.moves.begin(), got.moves.begin() + 7), head);
  EXPECT_EQ(std::vector<int>(got.phases.begin(), got.phases.begin() + 7), head_phases);
  EXPECT_EQ(got.moves.back(), "a2d5");
  EXPECT_EQ(got.phases.back(), PHASE_BAD_CAPTURES);
  for (size_t i = 4; i + 1 < got.phases.size(); ++i) EXPECT_EQ(got.phases[i], PHASE_QUIETS) << got.moves[i];
  // Every pseudo-legal move exactly once.
  EXPECT_EQ(sorted(got.moves), all_moves());
}

TEST_P(Picker, CaptureHashMoveIsNotRepeatedAndInvalidMovesAreDropped) {
  pos->state->killer1 = move("f3f5");  // not a knight move
  pos->state->killer2 = move("e1e2");
  MovePicker mp;
  init_picker(mp, PHASE_NORMAL, move("d3e4"));
  const Picked got = run(mp);
  EXPECT_EQ(std::vector<std::string>(got.moves.begin(), got.moves.begin() + 3),
            (std::vector<std::string>{"d3e4", "f3g5", "e1e2"}));
  EXPECT_EQ(got.phases[2], PHASE_QUIETS);  // killer2 comes back with the phase already at 5
  EXPECT_EQ(sorted(got.moves), all_moves());

  init_picker(mp, PHASE_NORMAL, move("e4e5"));  // an enemy knight's square: not our move
  pos->state->killer1 = pos->state->killer2 = 0;
  const Picked no_hash = run(mp);
  EXPECT_EQ(no_hash.moves.front(), "d3e4");
  EXPECT_EQ(no_hash.phases.front(), PHASE_GOOD_CAPTURES);
  EXPECT_EQ(sorted(no_hash.moves), all_moves());
}

TEST_P(Picker, CaptureOnlyOrderTakesTargetsWithoutExchangeTestThenChecks) {
  // Pawns are not targets: the losing queen capture is not offered at all.
  MovePicker mp;
  init_picker(mp, PHASE_CAPTURES_ONLY, move("a2a8"),
              enemy_men() & ~pos->piece_bb[code_of(~side(), PAWN)]);
  Picked got = run(mp);
  // A quiet hash move that checks comes again from the check stage.
  EXPECT_EQ(got.moves, (std::vector<std::string>{"a2a8", "d3e4", "f3g5", "a2a8"}));
  EXPECT_EQ(got.phases, (std::vector<int>{8, 9, 9, 10}));

  init_picker(mp, PHASE_CAPTURES_ONLY, 0, enemy_men());
  got = run(mp);
  EXPECT_EQ(got.moves, (std::vector<std::string>{"d3e4", "f3g5", "a2d5", "a2a8"}));
}

TEST_P(Picker, LowDepthOrderEndsWithTheMovesThatGainEnough) {
  max_gain[0][piece(KING)][square("e1") * 64 + square("f1")] = 50;
  max_gain[0][piece(KNIGHT)][square("f3") * 64 + square("d4")] = 25;
  max_gain[0][piece(QUEEN)][square("a2") * 64 + square("b1")] = 19;
  MovePicker mp;
  init_picker(mp, PHASE_LOW_DEPTH, move("e1e2"), 0, 20);
  const Picked got = run(mp);
  EXPECT_EQ(got.moves, (std::vector<std::string>{"e1e2", "d3e4", "f3g5", "a2d5", "a2a8", "e1f1", "f3d4"}));
  EXPECT_EQ(got.phases, (std::vector<int>{13, 14, 14, 14, 15, 16, 16}));
}

TEST_P(Picker, ListStageAndExhaustedPicker) {
  MovePicker mp;
  init_picker(mp, PHASE_LIST, 0);
  mp.moves[0] = 0xFFFF0000u | move("a2a3");
  mp.moves[1] = move("e1f1");
  mp.moves[2] = 0;
  EXPECT_EQ(run(mp).moves, (std::vector<std::string>{"a2a3", "e1f1"}));

  init_picker(mp, PHASE_NORMAL, move("a2a3"));
  mp.phase = PHASE_EXHAUSTED;
  EXPECT_TRUE(run(mp).moves.empty());
}

INSTANTIATE_TEST_SUITE_P(BothSides, Picker, ::testing::Values(WHITE, BLACK),
                         [](const auto& info) { return std::string(info.param == WHITE ? "White" : "Black"); });

}  // namespace
