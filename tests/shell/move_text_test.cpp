// Move text in both directions, the special-move flags, and the castling field table.
#include "board/move_text.h"

#include <gtest/gtest.h>

#include <string>

#include "board_environment.h"
#include "shell/options.h"
#include "shell/position_command.h"

namespace {

using namespace board;
using board::UNMATCHABLE_MOVE;

// The text of a move in a standard chess game.
std::string text_of(Move m) {
  static Position standard;
  standard.castling_rules = standard_castling_rules;
  char buffer[board::MOVE_TEXT_SIZE];
  return board::move_to_text(standard, m, buffer);
}

TEST(MoveText, WritesCoordinatesAndPromotionLetters) {
  EXPECT_EQ(text_of(0), "NULL");
  EXPECT_EQ(text_of(make_move_code(sq::E2, sq::E4)), "e2e4");
  EXPECT_EQ(text_of(make_move_code(sq::A1, sq::H8)), "a1h8");
  EXPECT_EQ(text_of(make_move_code(sq::E1, sq::G1, FLAG_CASTLE)), "e1g1");
  EXPECT_EQ(text_of(make_move_code(sq::E5, sq::D6, FLAG_EP)), "e5d6");
  EXPECT_EQ(text_of(make_move_code(sq::B7, sq::A8, FLAG_PROMO_KNIGHT)), "b7a8n");
  EXPECT_EQ(text_of(make_move_code(sq::E7, sq::E8, FLAG_PROMO_BISHOP)), "e7e8b");
  EXPECT_EQ(text_of(make_move_code(sq::E7, sq::E8, FLAG_PROMO_ROOK)), "e7e8r");
  EXPECT_EQ(text_of(make_move_code(sq::H2, sq::H1, FLAG_PROMO_QUEEN)), "h2h1q");
}

// Castling rights on both sides, White pawn e5 beside the black pawn that just went d7-d5,
// a black pawn on b2 that can take on a1.
class MoveFromText : public ::testing::Test {
 protected:
  void SetUp() override {
    Position& p = test::scratch_position();
    shell::read_fen(p, "r3k2r/8/8/3pP3/8/8/1p6/R3K2R w KQkq d6 0 1");
    position = &p;
  }
  Move read(const char* text) const { return board::move_from_text(*position, text); }
  Move read_word(const char* text) const { return board::move_from_word(*position, text); }
  const Position* position = nullptr;
};

TEST_F(MoveFromText, MarksCastlingOnlyForTwoFileKingMoves) {
  EXPECT_EQ(read("e1g1"), make_move_code(sq::E1, sq::G1, FLAG_CASTLE));
  EXPECT_EQ(read("e1c1"), make_move_code(sq::E1, sq::C1, FLAG_CASTLE));
  EXPECT_EQ(read("e8g8"), make_move_code(sq::E8, sq::G8, FLAG_CASTLE));
  EXPECT_EQ(read("e1f1"), make_move_code(sq::E1, sq::F1));
  EXPECT_EQ(read("e1h1"), make_move_code(sq::E1, sq::H1));  // three files: not castling
  EXPECT_EQ(read("a1c1"), make_move_code(sq::A1, sq::C1));  // two files, but a rook
}

TEST_F(MoveFromText, MarksEnPassantOnlyForPawnsOntoTheSquare) {
  EXPECT_EQ(read("e5d6"), make_move_code(sq::E5, sq::D6, FLAG_EP));
  EXPECT_EQ(read("e5e6"), make_move_code(sq::E5, sq::E6));
  // A pawn onto a1 while no en-passant square is set (0) is not en passant.
  shell::read_fen(test::scratch_position(), "r3k2r/8/8/8/8/8/1p6/R3K2R b KQkq - 0 1");
  EXPECT_EQ(read("b2a1q"), make_move_code(sq::B2, sq::A1, FLAG_PROMO_QUEEN));
}

TEST_F(MoveFromText, PromotionLetterRules) {
  // move_from_text takes the fifth character whatever follows it and tests no legality.
  EXPECT_EQ(read("e5e6q"), make_move_code(sq::E5, sq::E6, FLAG_PROMO_QUEEN));
  EXPECT_EQ(read("e5e6nx"), make_move_code(sq::E5, sq::E6, FLAG_PROMO_KNIGHT));
  EXPECT_EQ(read("e5e6N"), make_move_code(sq::E5, sq::E6, FLAG_PROMO_KNIGHT));
  EXPECT_EQ(read("e5e6k"), make_move_code(sq::E5, sq::E6));
  // A move-list word is four characters, or five with a promotion letter (of either case);
  // anything else names no move, so that no word is read in part.
  EXPECT_EQ(read_word("e5e6"), make_move_code(sq::E5, sq::E6));
  EXPECT_EQ(read_word("e5e6r"), make_move_code(sq::E5, sq::E6, FLAG_PROMO_ROOK));
  EXPECT_EQ(read_word("e5e6Q"), make_move_code(sq::E5, sq::E6, FLAG_PROMO_QUEEN));
  for (const char* word : {"e5e6nx", "e5e6x", "e5e6k", "e5e6K", "e1g1e8g8", "e5d6 "}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(read_word(word), UNMATCHABLE_MOVE);
  }
}

TEST_F(MoveFromText, TextThatNamesNoSquaresMatchesNoMove) {
  for (const char* text : {"", "e", "e2", "e2e", "i2e4", "e9e4", "e2e0", "0000", "E2E4"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), UNMATCHABLE_MOVE);
    EXPECT_EQ(read_word(text), UNMATCHABLE_MOVE);
  }
  EXPECT_NE(UNMATCHABLE_MOVE, 0);  // 0 would end a move list
}

TEST_F(MoveFromText, MarkSpecialMoveKeepsTheMoveZero) {
  EXPECT_EQ(board::mark_special_move(*position, 0), 0);
}

// A Chess960 game: castling is written and read as the king taking its own rook, a king's
// two-file move is no castling; the text of every move of the position reads back as it.
TEST(MoveText, Chess960CastlingIsTheKingTakingItsRook) {
  Position& p = test::scratch_position();
  shell::chess960_option = true;
  struct Case {
    const char* fen;
    Square from, king_to;
    const char* text;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", sq::E1, sq::G1, "e1h1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", sq::E1, sq::C1, "e1a1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", sq::E8, sq::C8, "e8a8"},
      {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", sq::G1, sq::G1, "g1h1"},
      {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", sq::G1, sq::C1, "g1b1"},
      {"5kr1/8/8/8/8/8/8/5KR1 b Gg - 0 1", sq::F8, sq::G8, "f8g8"},
  };
  for (const Case& c : cases) {
    shell::read_fen(p, c.fen);
    const Move castling = make_move_code(c.from, c.king_to, FLAG_CASTLE);
    char text[MOVE_TEXT_SIZE];
    EXPECT_EQ(std::string(move_to_text(p, castling, text)), c.text) << c.fen;
    EXPECT_EQ(move_from_text(p, c.text), castling) << c.fen;
    EXPECT_EQ(move_from_word(p, c.text), castling) << c.fen;
  }
  shell::read_fen(p, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(move_from_text(p, "e1g1"), make_move_code(sq::E1, sq::G1));  // just a king move
  EXPECT_EQ(move_from_text(p, "a1h1"), make_move_code(sq::A1, sq::H1));  // a rook onto a rook
  // Only the castling rook makes it castling: the h-rook behind the g-rook, and a rook whose
  // right is gone, are just rooks the king cannot take.
  shell::read_fen(p, "4k3/8/8/8/8/8/8/4K1RR w G - 0 1");
  EXPECT_EQ(move_from_text(p, "e1h1"), make_move_code(sq::E1, sq::H1));
  EXPECT_EQ(move_from_text(p, "e1g1"), make_move_code(sq::E1, sq::G1, FLAG_CASTLE));
  shell::read_fen(p, "4k3/8/8/8/8/8/8/R3K2R w K - 0 1");
  EXPECT_EQ(move_from_text(p, "e1a1"), make_move_code(sq::E1, sq::A1));
  shell::chess960_option = false;
  shell::read_fen(p, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(move_from_text(p, "e1h1"), make_move_code(sq::E1, sq::H1));
}

TEST(CastlingField, AcceptsExactlyTheSixteenForms) {
  const struct {
    const char* text;
    int rights;
  } rows[] = {
      {"KQkq", 15}, {"Qkq", 14}, {"Kkq", 13}, {"kq", 12}, {"KQq", 11}, {"Qq", 10},
      {"Kq", 9},    {"q", 8},    {"KQk", 7},  {"Qk", 6},  {"Kk", 5},   {"k", 4},
      {"KQ", 3},    {"Q", 2},    {"K", 1},    {"-", 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(shell::castling_rights_from_text(row.text), row.rights) << row.text;
  for (const char* text : {"KkQq", "qk", "QK", "KQkqq", "KK", "", "--", "K-", "AHah", "kqKQ"})
    EXPECT_EQ(shell::castling_rights_from_text(text), -1) << text;
}

}  // namespace
