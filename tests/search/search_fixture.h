// Test support for the search suites, without the shell: the engine's tables built once,
// positions from FEN text and a move list, fresh search tables, and move text for readable
// expectations.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../support/game_position.h"
#include "../support/scratch_position.h"
#include "board/move_text.h"
#include "board/position.h"
#include "board/score_range.h"
#include "search/driver_state.h"
#include "search/engine_tables.h"
#include "search/fixed_depth.h"

namespace search_test {

inline void init_engine_once() {
  static const bool done = [] {
    search::build_engine_tables(16, 16);
    return true;
  }();
  (void)done;
}

// A search from scratch: every table the search and the evaluation fill is emptied, and the
// driver's memory of earlier searches is that of a new game.
inline void fresh_tables() {
  search::reset_search_memory();
  search::clear_search_tables();
}

// The suite's game record set up from a FEN record, optionally followed by "moves ...".
inline board::Position& position_from(const std::string& fen_and_moves) {
  return test_support::set_game(test_support::scratch_position(), fen_and_moves);
}

inline std::string move_text(board::Move m) {
  char text[board::MOVE_TEXT_SIZE];
  return board::move_to_text(test_support::scratch_position(), m, text);
}

using board::mate_in;

class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_engine_once(); }
  void SetUp() override { fresh_tables(); }
};

}  // namespace search_test
