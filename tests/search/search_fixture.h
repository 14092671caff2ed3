// Test support for the search suites: the engine's tables built once, positions from FEN
// text or a move list, fresh search tables, and move text for readable expectations.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/move_text.h"
#include "board/position.h"
#include "board/score_range.h"
#include "search/driver_state.h"
#include "search/fixed_depth.h"
#include "shell/main_position.h"
#include "shell/position_command.h"

namespace search_test {

inline void init_engine_once() {
  static const bool done = [] {
    shell::init_engine_tables(16, 16);
    return true;
  }();
  (void)done;
}

// A search from scratch: every table the search and the evaluation fill is emptied, and the
// driver's memory of earlier searches is that of a new game.
inline void fresh_tables() { shell::new_game(shell::main_position); }

// The engine's main position set up from a FEN record, optionally followed by "moves ...".
inline board::Position& position_from(const std::string& fen_and_moves) {
  board::Position& p = shell::main_position;
  shell::position_command(p, ("fen " + fen_and_moves).c_str());
  return p;
}

inline std::string move_text(board::Move m) {
  char text[board::MOVE_TEXT_SIZE];
  return board::move_to_text(shell::main_position, m, text);
}

using board::mate_in;

class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_engine_once(); }
  void SetUp() override { fresh_tables(); }
};

}  // namespace search_test
