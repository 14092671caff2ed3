// A game set up from FEN text and a move list with the board's own pieces, without the
// shell: for the suites that test the search in process.
#pragma once

#include <string>

#include "board/position.h"

namespace test_support {

// Sets p up from a FEN record (a castling field naming files, "HAha", is a Chess960 game's),
// optionally followed by "moves" and coordinate moves, which are played on it.  Throws
// std::invalid_argument for a move that is not legal where it stands.  Returns p.
board::Position& set_game(board::Position& p, const std::string& fen_and_moves);

}  // namespace test_support
