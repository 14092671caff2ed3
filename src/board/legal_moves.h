// Legality of generated moves without searching them: from the attack information of the
// position before the moves (attacked squares, pins), as the last ply of perft counts.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace board {

// The legal moves of Us among the generated moves [begin, end) of the current position, whose
// attack fields must be valid.  A king move is legal when its destination is not attacked
// (the generators keep the king off the lines a checking slider attacks through it); a
// pinned piece must stay between its king and the pinner; an en-passant capture, which may
// uncover the king along the rank of both pawns, is made and tested.
template <Color Us>
uint64_t count_legal_moves(Position& p, const ScoredMove* begin, const ScoredMove* end);

// Whether the side to move has a legal move.  Recomputes the attack fields of the current
// state first; the position is left as it was.
bool has_legal_move(Position& p);

}  // namespace board
