// The position command in-process: FEN output, and games longer than the state stack.
#include "shell/position_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/castling_field.h"
#include "board/setup.h"
#include "board_environment.h"
#include "shell/fen_text.h"
#include "shell/game_history.h"
#include "shell/options.h"

namespace {

using namespace board;

// A move list of `plies` knight moves that returns to the start every four plies.
std::string knight_shuffle(int plies, Color first = WHITE) {
  static const char* white_first[] = {"b1c3", "b8c6", "c3b1", "c6b8"};
  static const char* black_first[] = {"b8c6", "b1c3", "c6b8", "c3b1"};
  const char** cycle = first == WHITE ? white_first : black_first;
  std::string moves;
  for (int i = 0; i < plies; ++i) moves += std::string(" ") + cycle[i % 4];
  return moves;
}

void expect_consistent(const Position& p) {
  EXPECT_EQ(p.key_history[p.key_count], p.state->key);
  EXPECT_EQ(derive_state(p).key, p.state->key);
  EXPECT_GT(p.state, p.state_stack);
  // A search line of up to 256 plies still fits on top of the game.
  EXPECT_LE(p.state - p.state_stack + 256, STATE_STACK_SIZE - 1);
  EXPECT_LE(p.key_count + 256, KEY_HISTORY_SIZE - 1);
  const PositionState zero{};
  EXPECT_EQ(std::memcmp(&p.state_stack[0], &zero, sizeof zero), 0) << "the bottom sentinel";
}

TEST(PositionCommand, FenOfWhatWasRead) {
  Position& p = test::scratch_position();
  for (const char* fen : {
           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
           "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
           "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
           "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b Kq e3 7 12",
       }) {
    shell::read_fen(p, fen);
    EXPECT_EQ(shell::fen_of(p, shell::game_fullmove_number), fen);
    expect_consistent(p);
  }
}

// "0000" passes the turn: the rule-50 counter goes on, an en-passant square lapses for good,
// and the key is that of the position with the other side to move.
TEST(PositionCommand, NullMovePassesTheTurn) {
  Position& p = test::scratch_position();
  const struct {
    const char* moves;
    const char* fen;
  } cases[] = {
      {"startpos moves e2e4 0000", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2"},
      {"startpos moves 0000", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 1 1"},
      {"startpos moves e2e4 d7d5 e4e5 f7f5 0000 0000",
       "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 2 4"},
      {"startpos moves g1f3 0000 f3g1 0000",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moves);
    shell::position_command(p, c.moves);
    EXPECT_EQ(shell::fen_of(p, shell::game_fullmove_number), c.fen);
    expect_consistent(p);
  }
  // Back at the start after two passes each way: the same key, four plies back.
  EXPECT_EQ(p.key_history[p.key_count - 4], p.state->key);
}

// The half-move clock counts as the rules do: only captures and pawn moves reset it.
TEST(PositionCommand, HalfMoveClockCountsAsTheRulesDo) {
  Position& p = test::scratch_position();
  const struct {
    const char* moves;
    const char* fen;
  } cases[] = {
      {"startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1",
       "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
      {"startpos moves e2e4 d7d5 e4d5 g8f6", "rnbqkb1r/ppp1pppp/5n2/3P4/8/8/PPPP1PPP/RNBQKBNR w KQkq - 1 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moves);
    shell::position_command(p, c.moves);
    EXPECT_EQ(shell::fen_of(p, shell::game_fullmove_number), c.fen);
    expect_consistent(p);
  }
}

// With UCI_Chess960 on, castling fields in Shredder-FEN and X-FEN (in any order and mix)
// are read, and the FEN comes back in Shredder-FEN: the rooks' files, White's first and the
// h-side before the a-side.
TEST(PositionCommand, Chess960CastlingFields) {
  Position& p = test::scratch_position();
  shell::chess960_option = true;
  const struct {
    const char* fen;
    const char* shown;
  } cases[] = {
      {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", nullptr},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ahHA - 0 1",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
      // X-FEN: K the outermost rook on the h-side, B the inner a-side rook on b1.
      {"rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1", "rr2k2r/8/8/8/8/8/8/RR2K2R w HBhb - 0 1"},
      {"rr2k2r/8/8/8/8/8/8/RR2K2R w Qq - 0 1", "rr2k2r/8/8/8/8/8/8/RR2K2R w Aa - 0 1"},
      {"1r4kr/8/8/8/8/8/8/1R4KR b Hb - 3 9", nullptr},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", nullptr},
  };
  for (const auto& c : cases) {
    shell::read_fen(p, c.fen);
    EXPECT_EQ(shell::fen_of(p, shell::game_fullmove_number), c.shown ? c.shown : c.fen);
    expect_consistent(p);
  }
  shell::chess960_option = false;
  // The option off: the standard field, read and written as always.
  shell::read_fen(p, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(shell::fen_of(p), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(PositionCommand, Chess960CastlingFieldsThatNameNoRook) {
  Position& p = test::scratch_position();
  shell::read_fen(p, shell::START_FEN);
  const char* wrong[] = {
      "",      // no field
      "HFhe",  // no black rook on e8
      "KH",    // the h-side named twice
      "AA",    // the a-side named twice
      "G",     // a knight, no rook
      "E",     // the king's own file
      "K-",    // no letter of a rook
      "X",     // no letter of a rook
  };
  for (const char* field : wrong)
    EXPECT_EQ(board::chess960_castling_from_text(p, field), -1) << field;
  shell::read_fen(p, "4k3/8/8/8/8/8/8/4K2R w - - 0 1");
  EXPECT_EQ(board::chess960_castling_from_text(p, "Q"), -1);  // no rook on the a-side
  EXPECT_EQ(board::chess960_castling_from_text(p, "K"), 1);
  // A king off its first rank has no castling rook.
  shell::read_fen(p, "4k3/8/8/8/8/8/4K3/R6R w - - 0 1");
  EXPECT_EQ(board::chess960_castling_from_text(p, "A"), -1);
  EXPECT_EQ(board::chess960_castling_from_text(p, "-"), 0);
}

TEST(PositionCommand, LongShuffleKeepsTheRepetitionWindow) {
  Position& p = test::scratch_position();
  const std::string command = "startpos moves e2e4" + knight_shuffle(3000, BLACK);
  shell::position_command(p, command.c_str());
  expect_consistent(p);
  EXPECT_EQ(shell::fen_of(p, shell::game_fullmove_number),
            "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 100 1501")
      << "the half-move clock stops at its ceiling, never wraps";
  // The positions of the last 100 plies are still there, so the repetition four plies back
  // is visible, through the key history and through the state stack alike.
  ASSERT_GE(p.key_count, shell::REPETITION_WINDOW);
  EXPECT_EQ(p.key_history[p.key_count - 4], p.state->key);
  EXPECT_EQ((p.state - 4)->key, p.state->key);
  EXPECT_NE((p.state - 1)->key, 0u) << "the entry below is the previous position";
}

TEST(PositionCommand, CompactingRightAfterAPawnMoveLeavesTheSentinelBelow) {
  Position& p = test::scratch_position();
  const std::string command = "startpos moves" + knight_shuffle(400) + " e2e4";
  shell::position_command(p, command.c_str());
  const uint64_t key = p.state->key;
  shell::compact_game_history(p);
  EXPECT_EQ(p.state, p.state_stack + 1);
  EXPECT_EQ(p.state->key, key);
  expect_consistent(p);
}

TEST(PositionCommand, SecondLongGameReusesTheStack) {
  Position& p = test::scratch_position();
  for (int round = 0; round < 2; ++round) {
    const std::string command = "startpos moves" + knight_shuffle(2001);
    shell::position_command(p, command.c_str());
    expect_consistent(p);
    EXPECT_EQ(shell::fen_of(p, shell::game_fullmove_number),
              "rnbqkbnr/pppppppp/8/8/8/2N5/PPPPPPPP/R1BQKBNR b KQkq - 100 1001");
  }
}

}  // namespace
