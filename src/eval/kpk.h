// eval/kpk.h: win/draw bitbases of king and pawn against king, computed at start-up by
// retrograde analysis.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace eval {

constexpr int KPK_SIZE = 24576;

// Seen from the pawn side with the pawn moving up the board: the byte at
// 384 * attacker king + 6 * defender king + (pawn rank - 1) has bit (pawn file) set when
// the pawn side wins with the named side to move.  Impossible positions hold 0.
extern uint8_t kpk_attacker_to_move[KPK_SIZE];
extern uint8_t kpk_defender_to_move[KPK_SIZE];

void build_kpk_bitbases();

inline bool kpk_win(const uint8_t* table, board::Square attacker, board::Square defender, board::Square pawn) {
  return table[384 * attacker + 6 * defender + (pawn >> 3) - 1] >> (pawn & 7) & 1;
}

}  // namespace eval
