// The FEN record of a position, for the d command and for tests.
#pragma once

#include <string>

#include "board/position.h"

namespace shell {

// Piece placement, side, castling rights (Shredder-FEN in a Chess960 game), en-passant
// square (as the state holds it: only when a pawn can take there), the rule-50 counter and
// the given fullmove number.
std::string fen_of(const board::Position& p, int fullmove_number = 1);

// The letter of a piece code ("PNKBBRQ" for White, lower case for Black), '.' for empty.
char piece_letter(int code);

}  // namespace shell
