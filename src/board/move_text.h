// Coordinate text of moves ("e2e4", "e7e8q", "NULL" for the move 0) and back.
#pragma once

#include "board/position.h"

namespace board {

// Room move_to_text needs: four squares' characters, a promotion letter and the NUL.
constexpr int MOVE_TEXT_SIZE = 6;

// A code no generator produces (origin equals destination, no flag: only a Chess960 castling
// king that already stands on its c- or g-file destination moves to its own square): what
// text that does not name two squares turns into, so that it matches no move and still is
// not the move 0, which ends move lists.
constexpr Move UNMATCHABLE_MOVE = make_move_code(sq::H8, sq::H8);

// Writes the text of m, a move of p's game, into out (at least MOVE_TEXT_SIZE bytes) and
// returns out.  Castling is the king's move to its destination ("e1g1"), or in a Chess960
// game (castling_rules.chess960) the king taking its own castling rook ("e1h1", "b1a1",
// "f1g1" with the rook on g1).
char* move_to_text(const Position& p, Move m, char* out);

// The code named by the text: origin and destination from the first four characters, the
// castling or en-passant flag from the position (mark_special_move), the promotion flag from
// a fifth character "n", "b", "r" or "q" in either case.  Does not test legality.
Move move_from_text(const Position& p, const char* text);

// The same for a whole word of the position command's move list, which is four characters,
// or five with a promotion letter: any other word (a fifth character that is no promotion
// letter, a longer word such as two moves run together) gives UNMATCHABLE_MOVE, so that a
// list never loses a move to a word read only in part.
Move move_from_word(const Position& p, const char* word);

// Adds flag 3 when a pawn moves to the current en-passant square, and flag 1 for castling:
// a king moving two files, or in a Chess960 game a king moving onto its own rook, which
// becomes the king's move to the c- or g-file.  The code 0 is returned unchanged.
Move mark_special_move(const Position& p, Move m);

}  // namespace board
