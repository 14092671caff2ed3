#include "nnue/training/legal_move_list.h"

#include "board/attacks.h"
#include "board/legal_moves.h"

namespace training {

using namespace board;

namespace {

template <Color Us>
int legal_moves_of(Position& p, Move* out) {
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all<Us>(p, list);
  int n = 0;
  for (const ScoredMove* e = list; e != end; ++e) {
    if (count_legal_moves<Us>(p, e, e + 1)) out[n++] = Move(*e & MOVE_MASK);
    // The en-passant test computes the attacks of the position after the capture, whose pin
    // origins (kept in the record, not the state) the next entries must not read.
    if (is_en_passant(*e)) compute_attacks(p);
  }
  return n;
}

}  // namespace

int legal_moves(Position& p, Move* out) {
  compute_attacks(p);
  return p.white_to_move ? legal_moves_of<WHITE>(p, out) : legal_moves_of<BLACK>(p, out);
}

bool is_legal_move(Position& p, Move m) {
  Move moves[MAX_MOVES];
  const int n = legal_moves(p, moves);
  for (int i = 0; i < n; ++i)
    if (moves[i] == m) return true;
  return false;
}

}  // namespace training
