/*
 * Converts material names between file-name text, the four-letter internal name and slot codes. A
 * file name passes through totalbase_name_to_codes and then internal_name_to_slot_codes;
 * file_name_form and internal_name_text lead from codes back to text. The two letter switches must
 * stay inverse to each other, or a name would not survive the round trip.
 */
#include "tablebase/naming.h"

#include <cctype>
#include <cstring>

namespace tablebase {

// Each lower-case code is its upper-case partner plus 8 (Q 7, q 15); colour_exchanged depends on
// this when it flips that bit.
int slot_code_of_letter(char letter) {
  switch (letter) {
    case '\0':
    case '0': return CODE_NONE;
    case 'P': return 1;
    case 'N': return 2;
    case 'B': return 4;
    case 'R': return 6;
    case 'Q': return 7;
    case 'Z': return CODE_Z;
    case 'p': return 9;
    case 'n': return 10;
    case 'b': return 12;
    case 'r': return 14;
    case 'q': return 15;
    default: return -1;
  }
}

char letter_of_slot_code(int code) {
  switch (code) {
    case 1: return 'P';
    case 2: return 'N';
    case 4: return 'B';
    case 6: return 'R';
    case 7: return 'Q';
    case CODE_Z: return 'Z';
    case 9: return 'p';
    case 10: return 'n';
    case 12: return 'b';
    case 14: return 'r';
    case 15: return 'q';
    default: return '?';
  }
}

int natural_range(int code) {
  if (code == CODE_NONE) return 1;
  // The lower pawn needs an enemy pawn directly ahead, so it stands on ranks 2 to 6: 5 * 8 = 40.
  if (code == CODE_Z) return 40;
  if (code == 1 || code == 9) return 48;
  return 64;
}

bool totalbase_name_to_codes(const char* text, char internal[INTERNAL_NAME_SIZE]) {
  // Four letters fill the array completely, so the result is not always NUL-terminated.
  std::memset(internal, 0, INTERNAL_NAME_SIZE);
  int used = 0;
  auto put = [&](char c) {
    if (used == INTERNAL_NAME_SIZE) return false;
    internal[used++] = c;
    return true;
  };
  if (text[0] != 'K' && text[0] != 'k') {
    for (const char* c = text; *c; ++c)
      if (!put(*c)) return false;
    return true;
  }
  bool other_side = false;
  for (const char* c = text + 1; *c; ++c) {
    if (!other_side && (*c == 'K' || *c == 'k')) {
      other_side = true;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(*c);
    // A third king letter becomes 'k' here and is rejected later, by slot_code_of_letter.
    if (!put(char(other_side ? std::tolower(u) : std::toupper(u)))) return false;
  }
  return true;
}

bool internal_name_to_slot_codes(const char internal[INTERNAL_NAME_SIZE], uint8_t codes[MAX_SLOTS]) {
  for (int k = 0; k < MAX_SLOTS; ++k) {
    const int code = slot_code_of_letter(internal[k]);
    if (code < 0) return false;
    codes[k] = uint8_t(code);
  }
  return true;
}

std::string file_name_form(const uint8_t codes[MAX_SLOTS]) {
  std::string own = "K", other = "K";
  for (int k = 0; k < MAX_SLOTS; ++k) {
    if (codes[k] == CODE_NONE) continue;
    const char letter = letter_of_slot_code(codes[k]);
    // CODE_Z is 8, so the colour test alone would give it to the other side.
    if (codes[k] == CODE_Z || codes[k] < 8)
      own += letter;
    else
      other += char(std::toupper(static_cast<unsigned char>(letter)));
  }
  return own + other;
}

std::string internal_name_text(const uint8_t codes[MAX_SLOTS]) {
  std::string text;
  for (int k = 0; k < MAX_SLOTS; ++k)
    if (codes[k] != CODE_NONE) text += letter_of_slot_code(codes[k]);
  return text;
}

}  // namespace tablebase
