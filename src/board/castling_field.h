// The castling field of a FEN record in a Chess960 game, where it also says which rooks
// castle.
#pragma once

#include "board/position.h"

namespace board {

// Shredder-FEN (the castling rooks' files, "HAha", "GDgd") or X-FEN ("KQkq" for the
// outermost rook on that side of the king, a file letter for an inner one), in any order and
// mix, or "-".  Sets p's castling rules from its board (a Chess960 game) and returns the
// rights byte; -1 when a letter names no rook of its colour on its first rank, that colour
// has no king on that rank, or a side of a king is named twice.
int chess960_castling_from_text(Position& p, const char* text);

}  // namespace board
