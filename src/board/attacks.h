// Attack and check information of the current position, the validity test for moves taken
// from tables and killer slots, and the ordering of quiet lists without searched moves.
#pragma once

#include "board/position.h"
#include "board/tables.h"

namespace board {

// After Us has moved, with the attack fields computed: whether Us left its own king
// attacked, which makes the move illegal.  The search asks this after every move it makes.
template <Color Us> inline bool own_king_attacked(const Position& p) {
  return attacks_of<~Us>(*p.state) & p.piece_bb[CODE<Us, KING>];
}

// The same test for the side that made the last move, when the caller does not know it.
inline bool mover_left_king_attacked(const Position& p) {
  return p.white_to_move ? own_king_attacked<BLACK>(p) : own_king_attacked<WHITE>(p);
}

// Fills white/black_attacks, the king checkers, the x-ray blockers of the current state
// and the matching white/black_xray_from entries.
void compute_attacks(Position& p);

// Whether a move (low 15 bits) can be played by the side to move Us in the current
// position; needs valid attack fields.  Does not test that the own king stays safe.
template <Color Us> bool move_is_valid(const Position& p, Move m);

// Removes entries whose move equals m1, m2 or m3 and sorts the rest, highest first.
void remove_moves(ScoredMove* begin, ScoredMove* end, Move m1, Move m2, Move m3);

}  // namespace board
