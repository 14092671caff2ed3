// Piece-square tables: a packed opening/endgame score for every piece code on every square.
#pragma once

namespace eval {

// Fills board::PieceSquare (the storage that make-move reads) once at start-up.
void build_piece_square_table();

}  // namespace eval
