// --check: what a game file holds, every game read back and its moves replayed, for a file
// copied from elsewhere or left by a run that was stopped.
#pragma once

#include <string>

namespace datagen {

// Writes the file's games, positions and results to standard output; false with the first
// fault (the game and its byte offset) in error.  Needs the board tables.
bool check_game_file(const std::string& path, std::string& error);

}  // namespace datagen
