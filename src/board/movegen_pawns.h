// Pawn steps and captures of a whole set of pawns, per side, and the move-list writer shared
// by the generators.
#pragma once

#include "board/tables.h"
#include "board/types.h"

namespace board::pawn_steps {

// Square offsets of a pawn capture towards the a-file and towards the h-file.
template <Color Us>
constexpr int TOWARDS_A = Us == WHITE ? 7 : -9;
template <Color Us>
constexpr int TOWARDS_H = Us == WHITE ? 9 : -7;

// A rank counted from the side's own first rank (0) as a bitboard.
template <Color Us>
constexpr Bitboard relative_rank_bb(int r) {
  return rank_bb(Us == WHITE ? r : 7 - r);
}

template <Color Us>
inline Bitboard forward(Bitboard b) {
  if constexpr (Us == WHITE)
    return b << 8;
  else
    return b >> 8;
}
template <Color Us>
inline Bitboard capture_towards_a(Bitboard b) {
  if constexpr (Us == WHITE)
    return (b & ~FILE_A) << 7;
  else
    return (b & ~FILE_A) >> 9;
}
template <Color Us>
inline Bitboard capture_towards_h(Bitboard b) {
  if constexpr (Us == WHITE)
    return (b & ~FILE_H) << 9;
  else
    return (b & ~FILE_H) >> 7;
}

}  // namespace board::pawn_steps

namespace board {

// Appends one entry: the move, its flag, a score already in bits 16-31 and perhaps bit 15.
inline ScoredMove* put_move(ScoredMove* list, uint32_t score, Square from, Square to,
                            int flag = 0) {
  *list = score | make_move_code(from, to, flag);
  return list + 1;
}

}  // namespace board
