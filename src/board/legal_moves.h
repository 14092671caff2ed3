// The legal moves of a position.  Legality of generated moves is told without making them,
// from the attack information of the position before the moves (attacked squares, pins), as
// the last ply of perft counts them; only an en-passant capture is made and tested.
#pragma once

#include <cstdint>

#include "board/movegen.h"
#include "board/position.h"

namespace board {

// The legal moves of a position, in the generators' order (the evasions in check, else the
// captures and then the quiet moves).  A value of its own, held on the caller's stack.
struct LegalMoves {
  int count = 0;
  Move moves[MAX_MOVES];

  const Move* begin() const { return moves; }
  const Move* end() const { return moves + count; }
  bool empty() const { return count == 0; }
  // Whether m (low 15 bits of a move code) is one of them.
  bool contains(Move m) const;
};

// The legal moves of the side to move.  Recomputes the attack fields of the current state
// first; the position is left as it was, with those fields valid.
LegalMoves legal_moves(Position& p);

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
