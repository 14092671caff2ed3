// eval/pawn_endings.cpp: pawn endings, written once for the side to move Us.
#include "eval/pawn_endings.h"

#include <algorithm>

#include "board/bitops.h"
#include "board/tables.h"
#include "eval/kpk.h"
#include "eval/material_table.h"
#include "eval/pawn_structure.h"
#include "eval/score.h"

namespace eval {

using namespace board;

namespace {

// By pawn colour and square: where the enemy king no longer catches the pawn with the pawn
// side to move, or with the defender to move, and where the own king escorts it home.
Bitboard outside_square_pawn_to_move[2][64];
// Each set here lies inside the matching set above, because the defender's extra move raises the
// required distance by one. Rows for squares on the first and last ranks are never filled and stay
// empty.
Bitboard outside_square_defender_to_move[2][64];
Bitboard escort_squares[2][64];

// Highest rank of the side's passers that will promote whatever the other king does.
template <Color C> int runaway_rank(const Position& p, unsigned passed_files, const Bitboard (&outside)[2][64]) {
  constexpr Color O = ~C;
  const Bitboard pawns = p.piece_bb[CODE<C, PAWN>];
  int best = 0;
  for (unsigned f = 0; f < 8; ++f) {
    if (!(passed_files >> f & 1)) continue;
    const Square s = foremost<C>(pawns & file_bb(int(f)));
    const int r = relative_rank<C>(s);
    const bool escorted = escort_squares[C][s] & square_bit[king_sq_of<C>(p)];
    // The foremost pawn is the one that set the file's passed bit, since pawn_side skips a pawn
    // with another pawn ahead. So only the own king can obstruct it here; an enemy king ahead is
    // inside the square and fails the distance test.
    const bool free_run = !(front_span<C>(s) & p.piece_bb[ALL<C>]) && (outside[C][s] & square_bit[king_sq_of<O>(p)]);
    if (escorted || free_run) best = std::max(best, r);
  }
  return best;
}

// Returns 0 for no pawns, a rank no real pawn can have, so the margin tests in pawn_ending_value
// pass against a side without pawns.
template <Color C> int most_advanced_rank(const Position& p) {
  const Bitboard pawns = p.piece_bb[CODE<C, PAWN>];
  return pawns ? relative_rank<C>(foremost<C>(pawns)) : 0;
}

bool on_or_next_to(Square king, Square corner) { return king == corner || (king_attacks[corner] & square_bit[king]); }

}  // namespace

void build_pawn_ending_tables() {
  for (int colour = 0; colour < 2; ++colour)
    for (Square s = 8; s < 56; ++s) {
      const int r = colour == WHITE ? rank_of(s) : 7 - rank_of(s);
      const int f = file_of(s);
      const int moves = r == 1 ? 5 : 7 - r;  // a double step makes a pawn on its second rank one move quicker
      const Square queening = make_square(f, colour == WHITE ? 7 : 0);
      Bitboard pawn_to_move = 0, defender_to_move = 0;
      for (Square k = 0; k < 64; ++k) {
        // A White pawn on e5 has r = 4 and needs 3 moves to reach e8. A king on a5 is 4 steps from
        // e8: outside if the pawn moves first (4 >= 4), inside if the king does (4 < 5).
        if (king_distance(k, queening) >= moves + 1) pawn_to_move |= square_bit[k];
        if (king_distance(k, queening) >= moves + 2) defender_to_move |= square_bit[k];
      }
      outside_square_pawn_to_move[colour][s] = pawn_to_move;
      outside_square_defender_to_move[colour][s] = defender_to_move;

      // For a rook pawn only the neighbouring file counts, since a king ahead on the pawn's own
      // file would shut it in.
      Bitboard files = f == 0 ? file_bb(1) : f == 7 ? file_bb(6) : file_bb(f) | adjacent_files[f];
      const auto rel_rank = [&](int rank) { return rank_bb(colour == WHITE ? rank : 7 - rank); };
      Bitboard escort = 0;
      if (r == 4) escort = files & rel_rank(6);
      if (r == 5 || r == 6) escort = files & (rel_rank(6) | rel_rank(7));
      escort_squares[colour][s] = escort;
    }
}

template <Color Us>
int pawn_ending_value(const Position& p, int e, int scale, uint8_t eval_flags, const PawnEntry& entry,
                      AttackFields& out) {
  constexpr Color Them = ~Us;
  const PositionState& st = *p.state;
  const int d = endgame_half(packed_add(entry.score, st.pst));
  const unsigned own_files = Us == WHITE ? entry.white_passed_files : entry.black_passed_files;
  const unsigned their_files = Us == WHITE ? entry.black_passed_files : entry.white_passed_files;
  // The side to move is one tempo ahead in the race.
  const int ours = runaway_rank<Us>(p, own_files, outside_square_pawn_to_move);
  const int theirs = runaway_rank<Them>(p, their_files, outside_square_defender_to_move);

  int v = (e + d) * scale / 128;  // White's view
  constexpr int US_SIGN = Us == WHITE ? 1 : -1;
  // Added after scaling, so the material scale does not shrink it. With ours = 5 and no enemy pawn
  // beyond relative rank 4 the bonus is 50 * 8 = 400.
  if (ours > theirs && most_advanced_rank<Them>(p) <= ours - 1) v += US_SIGN * 50 * (ours + 3);
  // The side not to move needs a lead of two ranks: its runaway on rank 5 counts only if ours is
  // at most 3 and no pawn of Us is past rank 3.
  if (theirs > ours + 1 && most_advanced_rank<Us>(p) <= theirs - 2) v -= US_SIGN * 50 * (theirs + 3);

  const Bitboard wp = p.piece_bb[W_PAWN], bp = p.piece_bb[B_PAWN];
  const Square wk = p.white_king_sq, bk = p.black_king_sq;
  out.attacks[WHITE] = pawn_attack_set<WHITE>(wp) | king_attacks[wk];
  out.attacks[BLACK] = pawn_attack_set<BLACK>(bp) | king_attacks[bk];
  out.xray_blockers[WHITE] = out.xray_blockers[BLACK] = 0;
  out.king_checkers[BLACK] = wp & black_pawn_attacks[bk];
  out.king_checkers[WHITE] = bp & white_pawn_attacks[wk];
  if (king_attacks[wk] & square_bit[bk]) {
    out.king_checkers[BLACK] |= square_bit[wk];
    out.king_checkers[WHITE] |= square_bit[bk];
  }

  // A side without pawns cannot win.
  if ((v > 0 && !wp) || (v < 0 && !bp)) v = 0;

  const int pst_endgame = endgame_half(st.pst);
  const bool single_pawn = ending_code(eval_flags) == ENDING_SINGLE_PAWN;
  if (v > 0) {
    // Rook pawns with the defending king in the corner in front of them.
    if ((!(wp & ~FILE_H) && on_or_next_to(bk, sq::H8)) || (!(wp & ~FILE_A) && on_or_next_to(bk, sq::A8))) v = 0;
    // The bitbase verdict replaces both the sum and the corner rule. The pawnless test above
    // guarantees that wp is not empty here. A won pawn on e6 scores 250 + 75 * 5 = 625 plus the
    // piece-square endgame half.
    if (single_pawn) {
      const Square pawn = lowest_square(wp);
      const uint8_t* table = Us == WHITE ? kpk_attacker_to_move : kpk_defender_to_move;
      v = kpk_win(table, wk, bk, pawn) ? 250 + 75 * rank_of(pawn) + pst_endgame : 0;
    }
  } else if (v < 0) {
    if ((!(bp & ~FILE_H) && on_or_next_to(wk, sq::H1)) || (!(bp & ~FILE_A) && on_or_next_to(wk, sq::A1))) v = 0;
    if (single_pawn) {
      const Square pawn = lowest_square(bp);
      const uint8_t* table = Us == BLACK ? kpk_attacker_to_move : kpk_defender_to_move;
      // The lookup treats the pawn's side as White, so the board is given half a turn: a Black
      // pawn on e7 (52) is looked up on d2 (11). The piece-square term is already in White's view
      // and keeps its sign.
      v = kpk_win(table, 63 - bk, 63 - wk, 63 - pawn) ? -(250 + 75 * (7 - rank_of(pawn))) + pst_endgame : 0;
    }
  }
  return Us == WHITE ? v : -v;
}

template <Color Us> void evaluate_pawn_ending(Position& p, int e, int scale, PawnEntry& entry) {
  PositionState& st = *p.state;
  // Must come first: pawn_ending_value reads the entry's score and passed files without checking
  // them against the pawn key.
  if (!entry_is_valid(entry, st.pawn_key)) compute_pawn_entry(p, entry);
  AttackFields out{{}, {}, {}, {p.white_xray_from, p.black_xray_from}};
  st.eval = pawn_ending_value<Us>(p, e, scale, st.eval_flags, entry, out);
  st.white_attacks = out.attacks[WHITE];
  st.black_attacks = out.attacks[BLACK];
  st.white_xray_blockers = st.black_xray_blockers = 0;
  st.white_king_checkers = out.king_checkers[WHITE];
  st.black_king_checkers = out.king_checkers[BLACK];
}

// The header only declares these templates, so callers elsewhere link against the instantiations
// made here.
template int pawn_ending_value<WHITE>(const Position&, int, int, uint8_t, const PawnEntry&, AttackFields&);
template int pawn_ending_value<BLACK>(const Position&, int, int, uint8_t, const PawnEntry&, AttackFields&);
template void evaluate_pawn_ending<WHITE>(Position&, int, int, PawnEntry&);
template void evaluate_pawn_ending<BLACK>(Position&, int, int, PawnEntry&);

}  // namespace eval
