#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "board/bitops.h"
#include "board/position.h"
#include "board/setup.h"
#include "board/tables.h"
#include "eval/piece_square.h"

using namespace board;
using namespace board::sq;

namespace {

class PositionSetUp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_capture_scores();
    init_board_tables();
    eval::build_piece_square_table();
  }
  void SetUp() override { attach_state_stack(pos, stack()); }
  static PositionState* stack() {
    static PositionState* s = allocate_state_stack();
    return s;
  }

  // Places the pieces of a FEN placement field ("B" takes the code of its square colour).
  void place(const std::string& placement, bool white_to_move = true, int castling = 0) {
    clear_position(pos);
    int rank = 7, file = 0;
    for (char c : placement) {
      if (c == '/') { --rank; file = 0; continue; }
      if (c >= '1' && c <= '8') { file += c - '0'; continue; }
      static const std::string letters = "PNKBRQ";
      const int kinds[] = {PAWN, KNIGHT, KING, LIGHT_BISHOP, ROOK, QUEEN};
      int kind = kinds[letters.find(char(toupper(c)))];
      Square s = make_square(file++, rank);
      if (kind == LIGHT_BISHOP && is_dark(s)) kind = DARK_BISHOP;
      pos.board[s] = uint8_t(kind | (islower(c) ? BLACK_BIT : 0));
    }
    pos.white_to_move = white_to_move;
    pos.state->castling = uint8_t(castling);
  }

  Position pos{};
};

TEST_F(PositionSetUp, InitialPosition) {
  place("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", true, 15);
  setup_position(pos);
  EXPECT_TRUE(position_valid);
  const PositionState& st = *pos.state;
  EXPECT_EQ(material_phase(st.material), 32);
  EXPECT_EQ(st.material & MATERIAL_RANGE_FLAG, 0u);
  uint32_t sum = 0;
  for (int s = 0; s < 64; ++s) sum += material_increment[pos.board[s]];
  EXPECT_EQ(st.material, sum);
  EXPECT_EQ(st.pst, 0);
  EXPECT_EQ(pos.white_king_sq, E1);
  EXPECT_EQ(pos.black_king_sq, E8);
  EXPECT_EQ(pos.board[C1], W_DARK_BISHOP);
  EXPECT_EQ(pos.board[F1], W_LIGHT_BISHOP);
  EXPECT_EQ(pos.key_history[pos.key_count], st.key);
  // Rights kept by a move from or onto a square: only the kings' and rooks' squares take any.
  const uint8_t* keep = pos.castling_rules.keep;
  for (int s = 0; s < 64; ++s)
    if (s != A1 && s != E1 && s != H1 && s != A8 && s != E8 && s != H8) {
      EXPECT_EQ(keep[s], 15);
    }
  EXPECT_EQ(keep[A1], 13);
  EXPECT_EQ(keep[E1], 12);
  EXPECT_EQ(keep[H1], 14);
  EXPECT_EQ(keep[A8], 7);
  EXPECT_EQ(keep[E8], 3);
  EXPECT_EQ(keep[H8], 11);
  // The white pieces' bitboards partition the white set, the occupancy sets agree.
  EXPECT_EQ(pos.piece_bb[ALL_WHITE], RANK_1 | rank_bb(1));
  EXPECT_EQ(popcount(pos.occupied_r90), 32);
  EXPECT_EQ(popcount(pos.occupied_a8h1), 32);
}

TEST_F(PositionSetUp, KeysFollowSideCastlingAndEnPassant) {
  place("4k3/8/8/3pP3/8/8/8/4K3");
  setup_position(pos);
  uint64_t white_key = pos.state->key;
  pos.white_to_move = false;
  setup_position(pos);
  EXPECT_EQ(white_key ^ pos.state->key, zobrist_side);
  uint64_t pawn_key = pos.state->pawn_key;
  pos.white_to_move = true;
  pos.state->ep_square = D6;
  setup_position(pos);
  EXPECT_EQ(white_key ^ pos.state->key, zobrist_ep[3]);
  EXPECT_EQ(pos.state->pawn_key, pawn_key);  // the en-passant square is not part of the pawn key
}

TEST_F(PositionSetUp, MaterialRangeFlag) {
  place("4k3/8/8/8/8/8/8/QQ2K3");
  setup_position(pos);
  EXPECT_NE(pos.state->material & MATERIAL_RANGE_FLAG, 0u);
  place("4k3/8/8/8/8/8/8/NNN1K3");
  setup_position(pos);
  EXPECT_NE(pos.state->material & MATERIAL_RANGE_FLAG, 0u);
  place("4k3/8/8/8/8/8/8/NNB1KB2");  // two knights and one bishop of each kind
  setup_position(pos);
  EXPECT_EQ(pos.state->material & MATERIAL_RANGE_FLAG, 0u);
}

struct Impossible {
  const char* placement;
  bool white_to_move;
  int castling;
  const char* message;
};

// Each impossible position ends the process with the fatal header and the first failing test.
TEST_F(PositionSetUp, ImpossiblePositionsAreFatal) {
  const Impossible cases[] = {
      {"8/8/8/8/8/8/8/8", true, 0, "re bianco != 1"},
      {"8/8/8/8/8/8/8/4K3", true, 0, "re nero != 1"},
      {"4k3/8/8/8/QQQQQ3/QQQQQ3/8/4K3", true, 0, "donna bianca > 9"},
      {"4k3/pppppppp/p7/8/8/8/8/4K3", true, 0, "pedone nero > 8"},
      {"4k3/PPPPPPPP/P7/8/8/8/8/4K3", true, 0, "pedone bianco > 8"},
      {"P3k3/8/8/8/8/8/8/4K3", true, 0, "pedone traversa prima o ottava"},
      {"4k3/8/QQQQQQQQ/QRRRRRRR/8/8/8/4K3", true, 0, "pezzo bianco > 16"},
      {"4k3/8/8/8/8/8/8/4K1R1", true, WHITE_OO, "arrocco illegale"},
      {"r3k3/8/8/8/8/8/8/4K3", true, BLACK_OO, "arrocco illegale"},
      {"4k3/8/8/8/8/8/4R3/4K3", true, 0, "bianco cattura re"},
      {"4k3/4r3/8/8/8/8/8/4K3", false, 0, "nero catture re"},
  };
  for (const Impossible& c : cases) {
    place(c.placement, c.white_to_move, c.castling);
    // The message goes to standard output: send it where the death test looks.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          setup_position(pos);
        },
        ::testing::ExitedWithCode(1),
        std::string("\\*\\*\\* ERRORE \\*\\*\\*\nerrore posizionale: ") + c.message + "\n$")
        << c.placement;
  }
}

}  // namespace
