// nnue/features.cpp: the inputs a move changes.
#include "nnue/features.h"

#include "board/castling.h"

namespace nnue {

using namespace board;

MoveChange last_move_change(const Position& after) {
  MoveChange c;
  const PositionState& st = *after.state;
  const Move m = st.move;
  if (!m) return c;
  const Color us = after.white_to_move ? BLACK : WHITE;  // the side that made the move
  const Square from = move_from(m), to = move_to(m);
  auto add = [&](int code, Square s) { c.added[c.added_count++] = {uint8_t(code), uint8_t(s)}; };
  auto remove = [&](int code, Square s) { c.removed[c.removed_count++] = {uint8_t(code), uint8_t(s)}; };

  // Castling returns before the general path below, which would move one piece and miss the rook.
  // Here the destination is the king's final square, and the rook's two squares come from the
  // castling index.
  if (is_castle(m)) {
    const int index = castling_index_of(us, to);
    const Square rook_from = after.castling_rules.rook_from[index], rook_to = castling_rook_to(index);
    if (from != to) {
      remove(code_of(us, KING), from);
      add(code_of(us, KING), to);
    }
    if (rook_from != rook_to) {
      remove(code_of(us, ROOK), rook_from);
      add(code_of(us, ROOK), rook_to);
    }
    return c;
  }

  // The board already shows the result of the move, so the piece on the destination is also the
  // one that left, except that a promotion took a pawn away.
  const int now_on_to = after.board[to];
  remove(is_promotion(m) ? code_of(us, PAWN) : now_on_to, from);
  add(now_on_to, to);
  // The captured pawn stands beside the origin, not on the destination. Flipping bit 3 finds it
  // for either side: 44 gives 36, and 20 gives 28.
  if (is_en_passant(m)) remove(code_of(~us, PAWN), to ^ 8);
  else if (st.captured) remove(st.captured, to);
  return c;
}

}  // namespace nnue
