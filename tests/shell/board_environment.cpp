#include "board_environment.h"

#include <gtest/gtest.h>

#include "../support/board_tables.h"
#include "../support/scratch_position.h"
#include "shell/position_command.h"

namespace test {

namespace {

// The tables new_game and the position command rely on, built once as the engine does.
::testing::Environment* const board_tables =
    ::testing::AddGlobalTestEnvironment(new test_support::BoardTablesEnvironment);

}  // namespace

board::Position& scratch_position() {
  board::Position& position = test_support::scratch_position();
  shell::read_fen(position, shell::START_FEN);
  return position;
}

}  // namespace test
