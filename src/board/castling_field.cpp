#include "board/castling_field.h"

#include <cstring>

namespace board {

namespace {

// The square of the king of colour c on its first rank (the lowest if there are several),
// or -1 when that rank holds none.
Square first_rank_king(const Position& p, Color c) {
  const int rank = c == WHITE ? 0 : 7;
  for (int file = 0; file < 8; ++file)
    if (p.board[make_square(file, rank)] == code_of(c, KING)) return make_square(file, rank);
  return -1;
}

// The rook a Chess960 castling letter names for a king of colour c on `king`: "K" / "Q" the
// outermost rook on the h-side / a-side of the king, a file letter the rook on that file
// (upper case for White).  -1 when the first rank has no such rook.
Square castling_rook_of_letter(const Position& p, Color c, Square king, char letter) {
  const int rank = rank_of(king), king_file = file_of(king);
  const int rook = code_of(c, ROOK);
  const char lower = char(letter | 0x20);
  if (lower == 'k' || lower == 'q') {
    const int step = lower == 'k' ? -1 : 1;
    for (int file = lower == 'k' ? 7 : 0; file != king_file; file += step)
      if (p.board[make_square(file, rank)] == rook) return make_square(file, rank);
    return -1;
  }
  if (lower < 'a' || lower > 'h') return -1;
  const Square s = make_square(lower - 'a', rank);
  return p.board[s] == rook ? s : -1;
}

}  // namespace

int chess960_castling_from_text(Position& p, const char* text) {
  uint8_t rooks[CASTLING_RIGHTS] = {NO_ROOK, NO_ROOK, NO_ROOK, NO_ROOK};
  Square kings[2] = {first_rank_king(p, WHITE), first_rank_king(p, BLACK)};
  int rights = 0;
  if (!*text) return -1;
  if (std::strcmp(text, "-") != 0) {
    for (const char* letter = text; *letter; ++letter) {
      const bool upper = *letter >= 'A' && *letter <= 'Z';
      const bool lower = *letter >= 'a' && *letter <= 'z';
      if (!upper && !lower) return -1;
      const Color c = upper ? WHITE : BLACK;
      if (kings[c] < 0) return -1;
      const Square rook = castling_rook_of_letter(p, c, kings[c], *letter);
      if (rook < 0) return -1;
      const int index = castling_index(c, file_of(rook) > file_of(kings[c]));
      if (rights & castling_bit(index)) return -1;  // that side named twice
      rights |= castling_bit(index);
      rooks[index] = uint8_t(rook);
    }
  }
  // A side without a right needs no king square; the standard one stands in.
  p.castling_rules = make_castling_rules(kings[WHITE] < 0 ? sq::E1 : kings[WHITE],
                                         kings[BLACK] < 0 ? sq::E8 : kings[BLACK], rooks);
  p.castling_rules.chess960 = true;
  return rights;
}

}  // namespace board
