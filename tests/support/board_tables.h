// The read-only tables that set-up, make-move and the generators use, built once per test
// program as the engine's start-up builds them.
#pragma once

#include <gtest/gtest.h>

#include "board/history.h"
#include "board/tables.h"
#include "eval/piece_square.h"

namespace test_support {

inline void build_board_tables() {
  board::reset_history();
  board::init_capture_scores();
  board::init_board_tables();
  eval::build_piece_square_table();
}

class BoardTablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { build_board_tables(); }
};

}  // namespace test_support
