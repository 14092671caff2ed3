// Long legal games made in the test with the engine's own board code, and the legal moves of
// a position as coordinate text, to check the engine's answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace session {

// A game from the start position of `plies` half moves, as coordinate words.  Moves are drawn
// at random (reproducibly from the seed), mostly quiet piece moves so that material lasts;
// whenever the rule-50 counter nears 100 a pawn move or capture comes next, as in a game that
// no arbiter would stop.  No position of the game is mate or stalemate.
std::vector<std::string> long_game(int plies, uint32_t seed);

// The legal moves, as coordinate text, of the position after the moves from the start.
std::vector<std::string> legal_moves_after(const std::vector<std::string>& moves);

// FEN of the position after the moves, without the fullmove number.
std::string fen_after(const std::vector<std::string>& moves);

}  // namespace session
