// The position command: FEN records, the start position and the move list after "moves".
// Bad input ends the program with a fatal message; nothing is reported to the controller.
#pragma once

#include "board/position.h"

namespace shell {

inline constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The highest half-move clock a position keeps: a FEN record's larger value, and the plies
// of a longer game without a capture or pawn move, are held at it.  The fifty-move draw is
// claimable from it on, as from any larger count.
constexpr int RULE50_CEILING = 100;

// Fields of a FEN record and move words are copied into buffers of this size (longer words
// are cut).
constexpr int WORD_BUFFER_SIZE = 1024;

// The command's text after "position ": "startpos" or "fen <record>", optionally followed
// by "moves" and the moves of the game.  A first word that is neither leaves the position
// as it is (and a first word "moves" plays its moves on it).
void position_command(board::Position& p, const char* text);

// Sets the position up from a FEN record at the start of the text and returns the text
// after it.  Missing halfmove and fullmove fields count as 0 and 1; the word "moves" in
// their place is left for the caller.  Every field must be whole: exactly eight full ranks,
// "w" or "b", a castling form, "-" or a square, and counters of digits only (a fullmove
// number within 32 bits); a half-move clock above RULE50_CEILING is kept at it.
const char* read_fen(board::Position& p, const char* text);

// Fills the piece array from the piece-placement field.
void read_fen_board(board::Position& p, const char* word);

// Plays the moves of the text (blank-separated coordinate words) on the position.
void apply_move_list(board::Position& p, const char* text);

// The rights byte of a castling field ("KQkq" ... "-"), or -1 when the text is none of the
// sixteen accepted forms.  How standard chess reads the field.
int castling_rights_from_text(const char* text);

// With UCI_Chess960 on the field is read by board::chess960_castling_from_text.

// Fullmove number of main_position's game as the FEN gave it and the move list advanced it;
// only the d command shows it.
extern int game_fullmove_number;

}  // namespace shell
