/*
 * Filters generated moves down to the legal ones. Both position-level queries refresh the attack
 * fields, generate into a stack array and put the entries to one GeneratedMoveTest, whose king
 * square, enemy attacks and pins are taken before any move is made. count_legal_moves does no
 * refresh and relies on its caller for valid fields.
 */
#include "board/legal_moves.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/tables.h"

namespace board {

namespace {

// The legality test of generated moves of Us, set up once from the position's attack
// fields before the moves.
template <Color Us> class GeneratedMoveTest {
 public:
  // The x-ray blockers are masked with Us's own pieces, because only those can be pinned against
  // this king.
  explicit GeneratedMoveTest(const Position& p)
      : king_(king_sq_of<Us>(p)),
        danger_(attacks_of<~Us>(*p.state)),
        pinned_(xray_blockers_of<~Us>(*p.state) & all_of<Us>(p)),
        pinner_(xray_from_of<~Us>(p)) {}

  bool legal(Position& p, ScoredMove entry) const {
    const Square from = move_from(entry), to = move_to(entry);
    if (from == king_) return !(danger_ & square_bit[to]);
    if (is_en_passant(entry)) {
      const Move m = Move(entry & MOVE_MASK);
      make_move<Us>(p, m);
      compute_attacks(p);
      const bool exposed = own_king_attacked<Us>(p);
      unmake_move<Us>(p, m);
      return !exposed;
    }
    // The path leaves out the king's square but includes the pinner's, so capturing the pinner
    // passes. With a king on e1, a rook on e2 and the pinner on e8, the rook may go to e3 up to e8
    // but not to d2.
    if (pinned_ & square_bit[from]) return (path_to[king_][pinner_[from]] & square_bit[to]) != 0;
    return true;
  }

 private:
  Square king_;
  Bitboard danger_, pinned_;
  const uint8_t* pinner_;
};

template <Color Us> void collect_legal_moves(Position& p, LegalMoves& out) {
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all<Us>(p, list);
  const GeneratedMoveTest<Us> test(p);
  for (const ScoredMove* e = list; e != end; ++e)
    if (test.legal(p, *e)) out.moves[out.count++] = Move(*e & MOVE_MASK);
}

}  // namespace

bool LegalMoves::contains(Move m) const {
  for (const Move legal : *this)
    if (legal == m) return true;
  return false;
}

LegalMoves legal_moves(Position& p) {
  compute_attacks(p);
  LegalMoves moves;
  if (p.white_to_move) collect_legal_moves<WHITE>(p, moves);
  else collect_legal_moves<BLACK>(p, moves);
  return moves;
}

template <Color Us>
uint64_t count_legal_moves(Position& p, const ScoredMove* begin, const ScoredMove* end) {
  const GeneratedMoveTest<Us> test(p);
  uint64_t n = 0;
  for (const ScoredMove* e = begin; e != end; ++e) n += test.legal(p, *e);
  return n;
}

bool has_legal_move(Position& p) {
  compute_attacks(p);
  ScoredMove list[MAX_MOVES];
  const ScoredMove* end = generate_all(p, list);
  return (p.white_to_move ? count_legal_moves<WHITE>(p, list, end)
                          : count_legal_moves<BLACK>(p, list, end)) != 0;
}

// The template's body is in this source file, so callers elsewhere link against these two
// instantiations.
template uint64_t count_legal_moves<WHITE>(Position&, const ScoredMove*, const ScoredMove*);
template uint64_t count_legal_moves<BLACK>(Position&, const ScoredMove*, const ScoredMove*);

}  // namespace board
