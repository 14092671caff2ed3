// The order in which the search tries the moves of its root, the table's move aside: captures
// first, by the value of the victim and then of the attacker (the cheaper one first), then
// every other move by its code, the highest first.  The tablebase settlement of the root
// breaks ties between equally good moves in the same order, so that it plays what the search
// would.
#pragma once

#include "board/position.h"

namespace board {

// Material of a root piece for the capture keys: pawn 1, knight and bishops 3, rook 5,
// queen 9, king and empty 0.
constexpr int ROOT_PIECE_VALUE[8] = {0, 1, 3, 0, 3, 3, 5, 9};

// The move with its ordering key in the high bits: a larger word comes first.
inline uint32_t root_order_word(const Position& p, Move m) {
  const int victim = captured_by(p, m);
  if (!victim) return m;
  const uint32_t attacker = ROOT_PIECE_VALUE[kind_of(p.board[move_from(m)])];
  return m | (((uint32_t(ROOT_PIECE_VALUE[kind_of(victim)]) + 0xFF0) << 20) - (attacker << 16));
}

}  // namespace board
