#include "board_environment.h"

#include <gtest/gtest.h>

#include "board/history.h"
#include "board/tables.h"
#include "eval/piece_square.h"
#include "shell/position_command.h"

namespace test {

namespace {

// The tables new_game and the position command rely on, built once as the engine does.
class BoardTables : public ::testing::Environment {
 public:
  void SetUp() override {
    board::reset_history();
    board::init_capture_scores();
    board::init_board_tables();
    eval::build_piece_square_table();
  }
};

::testing::Environment* const board_tables = ::testing::AddGlobalTestEnvironment(new BoardTables);

}  // namespace

board::Position& scratch_position() {
  static board::Position position;
  static bool attached = false;
  if (!attached) board::attach_state_stack(position, board::allocate_state_stack());
  attached = true;
  shell::read_fen(position, shell::START_FEN);
  return position;
}

}  // namespace test
