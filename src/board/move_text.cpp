#include "board/move_text.h"

#include <cctype>
#include <cstring>

namespace board {

namespace {

// The square named by two characters, or -1 when they do not name one.
int square_from_text(const char* text) {
  if (text[0] < 'a' || text[0] > 'h') return -1;
  if (text[1] < '1' || text[1] > '8') return -1;
  return make_square(text[0] - 'a', text[1] - '1');
}

// Front ends write the letter in either case ("a7a8Q" is "a7a8q").
int promotion_flag(char letter) {
  switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'n':
      return FLAG_PROMO_KNIGHT;
    case 'b':
      return FLAG_PROMO_BISHOP;
    case 'r':
      return FLAG_PROMO_ROOK;
    case 'q':
      return FLAG_PROMO_QUEEN;
    default:
      return 0;
  }
}

// Origin and destination with the special-move flag, or UNMATCHABLE_MOVE.  The squares are
// tested one character at a time, so a short text is never read past its end.
Move squares_from_text(const Position& p, const char* text) {
  const int from = square_from_text(text);
  if (from < 0) return UNMATCHABLE_MOVE;
  const int to = square_from_text(text + 2);
  if (to < 0) return UNMATCHABLE_MOVE;
  return mark_special_move(p, make_move_code(from, to));
}

}  // namespace

char* move_to_text(const Position& p, Move m, char* out) {
  if (m == 0) {
    std::strcpy(out, "NULL");
    return out;
  }
  const Square from = move_from(m);
  Square to = move_to(m);
  if (is_castle(m) && p.castling_rules.chess960) {
    const Square rook =
        castling_rook_from(p.castling_rules, rank_of(from) == 0 ? WHITE : BLACK, to);
    if (rook != NO_ROOK) to = rook;
  }
  out[0] = char('a' + file_of(from));
  out[1] = char('1' + rank_of(from));
  out[2] = char('a' + file_of(to));
  out[3] = char('1' + rank_of(to));
  int length = 4;
  if (is_promotion(m)) out[length++] = "0123nbrq"[move_flag(m)];
  out[length] = '\0';
  return out;
}

Move move_from_text(const Position& p, const char* text) {
  const Move m = squares_from_text(p, text);
  if (m == UNMATCHABLE_MOVE) return m;
  return Move(m | promotion_flag(text[4]) << 12);
}

Move move_from_word(const Position& p, const char* word) {
  const size_t length = std::strlen(word);
  if (length != 4 && length != 5) return UNMATCHABLE_MOVE;
  const Move m = squares_from_text(p, word);
  if (m == UNMATCHABLE_MOVE || length == 4) return m;
  const int promotion = promotion_flag(word[4]);
  return promotion ? Move(m | promotion << 12) : UNMATCHABLE_MOVE;
}

Move mark_special_move(const Position& p, Move m) {
  if (m == 0) return m;
  const Square from = move_from(m), to = move_to(m);
  const int piece = p.board[from];
  if (kind_of(piece) == KING && p.castling_rules.chess960) {
    // The king takes its own castling rook: castling towards that rook's side.  Another
    // rook of its own, or one whose right is gone, is no castling (and no legal move).
    const Color us = color_of(piece);
    const Square king_to = make_square(file_of(to) > file_of(from) ? 6 : 2, rank_of(from));
    if (p.board[to] == code_of(us, ROOK) && rank_of(from) == rank_of(to) &&
        from == p.castling_rules.king_from[us] && to == castling_rook_from(p.castling_rules, us, king_to))
      return make_move_code(from, king_to, FLAG_CASTLE);
  } else if (kind_of(piece) == KING &&
             (file_of(from) - file_of(to) == 2 || file_of(to) - file_of(from) == 2)) {
    return Move(m | FLAG_CASTLE << 12);
  }
  if (to != 0 && to == p.state->ep_square && kind_of(piece) == PAWN) return Move(m | FLAG_EP << 12);
  return m;
}

}  // namespace board
