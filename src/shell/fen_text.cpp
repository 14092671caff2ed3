/*
 * Builds a FEN record field by field from the board array and the current state, walking ranks 8
 * to 1 and files a to h.
 */
#include "shell/fen_text.h"

namespace shell {

using namespace board;

// Black's codes are White's plus 8, so 1 gives 'P' and 9 gives 'p'; the mask keeps the index
// inside the string.
char piece_letter(int code) { return ".PNKBBRQ.pnkbbrq"[code & 15]; }

std::string fen_of(const Position& p, int fullmove_number) {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = p.board[make_square(file, rank)];
      if (code == EMPTY) {
        ++empty;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += piece_letter(code);
    }
    // A run reaching the h-file has no piece after it to write it out: a lone white pawn on e4
    // gives "4P3".
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  fen += p.white_to_move ? " w " : " b ";

  // "KQkq", or in a Chess960 game the castling rooks' files ("HAha"), White's first and the
  // h-side before the a-side.
  const int rights = p.state->castling;
  const CastlingRules& rules = p.castling_rules;
  for (int i = 0; i < CASTLING_RIGHTS; ++i) {
    if (!(rights & castling_bit(i))) continue;
    const char letter =
        rules.chess960 ? char('A' + file_of(rules.rook_from[i])) : (castling_h_side(i) ? 'K' : 'Q');
    // Setting bit 0x20 makes an ASCII capital lower case: 'K' (0x4B) becomes 'k' (0x6B).
    fen += castling_color(i) == WHITE ? letter : char(letter | 0x20);
  }
  if (!rights) fen += '-';

  fen += ' ';
  const int ep = p.state->ep_square;
  if (ep) {
    fen += char('a' + file_of(ep));
    fen += char('1' + rank_of(ep));
  } else {
    fen += '-';
  }
  fen += ' ' + std::to_string(p.state->rule50) + ' ' + std::to_string(fullmove_number);
  return fen;
}

}  // namespace shell
