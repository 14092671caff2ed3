// Where the generator's games start: the start position or the positions of an EPD file,
// then a few random moves, each drawn again when it gives material away at once, so that
// the games cover many openings instead of the few the search would always choose.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"
#include "game_random.h"

namespace datagen {

// The FEN records of the first four fields of each line of an EPD file (with the counters
// when a line has them), blank lines and lines starting with '#' left out.  False with a
// reason, naming the line, when the file cannot be read, holds no position, or a line is
// not a position the engine accepts.  Castling fields other than "KQkq" and its subsets are
// read as a Chess960 game's (Shredder-FEN or X-FEN).
bool read_openings(const std::string& path, std::vector<std::string>& fens, std::string& error);

// Sets the game record up as the FEN record's position and returns its full-move number.
// The record must be one that read_openings accepted.
int set_up_opening(board::Position& game, const std::string& fen);

// Plays `plies` random legal moves on the game record, counting the full-move number on.
// A move that loses material by the static exchange test is drawn again from the moves
// left, and taken anyway when every move loses some.  False when a position without legal
// moves comes first.
bool play_random_moves(board::Position& game, int plies, GameRandom& random, int& fullmove_number);

}  // namespace datagen
