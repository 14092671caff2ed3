// Names of tablebase material combinations: the piece letters and their codes, the internal
// four-slot name, the file-name form ("KQKR") and the slot ranges a name implies for either
// tablebase family.
//
// An internal name lists the pieces besides the kings, one slot each: the side to move's
// pieces first in upper case, then the other side's in lower case; unused slots are NUL (or
// the character '0').  "Z" is a blocked pair: a pawn of the side to move with an enemy pawn on
// the square directly in front of it, counted as one unit on the lower pawn's square.
#pragma once

#include <cstdint>
#include <string>

namespace tablebase {

constexpr int MAX_SLOTS = 4;
constexpr int INTERNAL_NAME_SIZE = MAX_SLOTS;

// Slot codes: the board's piece codes with both bishop codes of a colour merged into the
// light-square one, plus the blocked-pair unit.
constexpr uint8_t CODE_NONE = 0;
constexpr uint8_t CODE_Z = 8;

// The slot code of a name letter (P N B R Q Z p n b r q, and '0' or NUL for an unused slot),
// or -1 for a letter outside that set.
int slot_code_of_letter(char letter);
// The letter of a slot code (upper case for the side to move, lower case for the other side);
// '?' for a code no letter has.
char letter_of_slot_code(int code);
// Squares a piece of this slot code can stand on: 48 for pawns, 40 for a blocked pair, 64 for
// pieces, 1 for an unused slot.
int natural_range(int code);
// Pawns and blocked pairs restrict the board to the left-right mirror.
inline bool is_pawn_code(int code) { return code == 1 || code == 9 || code == CODE_Z; }
// The code of the same piece with the colours exchanged (an unused slot and Z stay).
inline int colour_exchanged(int code) { return (code == CODE_NONE || code == CODE_Z) ? code : code ^ 8; }

// Rewrites a file-name part into an internal name.  "K" (or "k"), the side to move's letters,
// a second "K"/"k", the other side's letters: KQKR and kqkr both become "Qr", KRPKR becomes
// "RPr".  A text that does not start with a king letter is taken as an internal name already.
// Results shorter than four slots are padded with NUL.  False when more than four pieces are
// named (the name cannot be a tablebase).
bool totalbase_name_to_codes(const char* text, char internal[INTERNAL_NAME_SIZE]);

// The slot codes of an internal name; false when a letter is not a piece letter (such names
// are never registered).
bool internal_name_to_slot_codes(const char internal[INTERNAL_NAME_SIZE], uint8_t codes[MAX_SLOTS]);

// "K" + the side to move's letters + "K" + the other side's letters in upper case: the
// internal name Qr has the file-name form KQKR.
std::string file_name_form(const uint8_t codes[MAX_SLOTS]);
// The internal name as text without its padding ("Qr").
std::string internal_name_text(const uint8_t codes[MAX_SLOTS]);

}  // namespace tablebase
