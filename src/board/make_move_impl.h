// Inline definitions of make and unmake, included by make_move.h.
#pragma once

#include <cstring>

#include "board/tables.h"

namespace board {

namespace detail {

// Castling moves the king and its rook at once.  In Chess960 either may already stand on its
// destination, or on the other's start square, so both squares are emptied before either piece
// is put down.  Unmaking is the same move back: the destinations become the sources.
template <Color Us>
inline void move_king_and_rook(Position& p, Square king_from, Square king_to, Square rook_from,
                               Square rook_to) {
  constexpr int king = CODE<Us, KING>, rook = CODE<Us, ROOK>;
  p.board[king_from] = EMPTY;
  p.board[rook_from] = EMPTY;
  p.board[king_to] = king;
  p.board[rook_to] = rook;
  // Clearing before setting matters when king_from equals king_to: a Chess960 king castling from
  // g1 to g1 keeps its bit, which the reverse order would erase.
  p.piece_bb[king] = (p.piece_bb[king] & square_clear[king_from]) | square_bit[king_to];
  p.piece_bb[rook] = (p.piece_bb[rook] & square_clear[rook_from]) | square_bit[rook_to];
  p.piece_bb[ALL<Us>] = (p.piece_bb[ALL<Us>] & square_clear[king_from] & square_clear[rook_from]) |
                        square_bit[king_to] | square_bit[rook_to];
  // Both squares are vacated before either is occupied, for the same reason: with king f1 and rook
  // g1 changing places, a late vacate would empty a square just filled.
  vacate(p, king_from);
  vacate(p, rook_from);
  occupy(p, king_to);
  occupy(p, rook_to);
  king_sq_of<Us>(p) = uint8_t(king_to);
}

// Castling: the king from `from` to `king_to`, its rook from the rules' square to the f- or
// d-file.
template <Color Us>
inline void make_castle(Position& p, PositionState* st, Square from, Square king_to) {
  constexpr int king = CODE<Us, KING>, rook = CODE<Us, ROOK>;
  const int index = castling_index_of(Us, king_to);
  const Square rook_from = p.castling_rules.rook_from[index], rook_to = castling_rook_to(index);
  move_king_and_rook<Us>(p, from, king_to, rook_from, rook_to);
  // When the king does not move, the two terms are equal and cancel to 0, so no special case is
  // needed. The same value goes into pawn_key, which covers king squares as well as pawns.
  const uint64_t king_key = zobrist_piece[king][from] ^ zobrist_piece[king][king_to];
  st->key ^= king_key ^ zobrist_piece[rook][rook_from] ^ zobrist_piece[rook][rook_to];
  st->pawn_key ^= king_key;
  st->pst += PieceSquare[king][king_to] - PieceSquare[king][from] + PieceSquare[rook][rook_to] -
             PieceSquare[rook][rook_from];
}

template <Color Us>
inline void unmake_castle(Position& p, Square from, Square king_to) {
  const int index = castling_index_of(Us, king_to);
  move_king_and_rook<Us>(p, king_to, from, castling_rook_to(index),
                         p.castling_rules.rook_from[index]);
}

}  // namespace detail

// Pushes a new state and updates board, bitboards and keys incrementally. The move must belong to
// Us and fit the position; nothing here tests whether the king is left attacked, and the attack
// fields are not recomputed.
template <Color Us> inline void make_move(Position& p, Move m) {
  constexpr Color Them = ~Us;
  constexpr int pawn = CODE<Us, PAWN>;
  constexpr int their_pawn = CODE<Them, PAWN>;

  PositionState* st = p.state + 1;
  // Only the leading STATE_MOVE_COPY bytes are inherited. Fields behind them hold whatever this
  // slot held before, until something computes them anew.
  std::memcpy(st, p.state, STATE_MOVE_COPY);
  p.state = st;
  st->rule50++;
  st->reversible_plies++;
  st->move = m;

  const Square from = move_from(m), to = move_to(m);
  const int flag = move_flag(m);
  const int piece = p.board[from];

  const CastlingRules& rules = p.castling_rules;
  // Masking with both squares covers a moving king or rook and a captured rook alike. In standard
  // chess, a rook going from h1 to take h8 with all rights present gives 15 & 14 & 11 = 10. The
  // lost set is 15 ^ 10 = 5, and key[5] combines the keys of rights 1 and 4, so one XOR removes
  // both. With nothing lost, key[0] = 0 changes nothing.
  const int castling = st->castling & rules.keep[from] & rules.keep[to];
  const uint64_t castle_key = rules.key[st->castling ^ castling];
  st->key ^= castle_key;
  st->pawn_key ^= castle_key;
  st->castling = uint8_t(castling);
  // The en-passant chance lasts one ply, so the inherited square leaves the key before this move
  // may set its own. Zero means no square.
  if (st->ep_square) {
    st->key ^= zobrist_ep[st->ep_square & 7];
    st->ep_square = 0;
  }

  // Castling must branch off before the general code, which would take a rook of Us standing on
  // the destination for a captured piece.
  if (flag == FLAG_CASTLE) {
    detail::make_castle<Us>(p, st, from, to);
    st->captured = EMPTY;
    // Castling cannot be reversed, so the repetition span restarts, while rule50 keeps counting
    // because no pawn moved and nothing was captured.
    st->reversible_plies = 0;
    p.white_to_move ^= 1;
    p.ply++;
    st->key ^= zobrist_side;
    p.key_history[++p.key_count] = st->key;
    return;
  }

  p.board[from] = EMPTY;
  p.piece_bb[ALL<Us>] &= square_clear[from];
  p.piece_bb[piece] &= square_clear[from];
  vacate(p, from);
  st->pst += PieceSquare[piece][to] - PieceSquare[piece][from];

  // Read before the mover is written to the square. For en passant this is EMPTY, and the victim
  // is handled by the flag below.
  const int captured = p.board[to];
  st->captured = uint8_t(captured);
  const uint64_t move_key = zobrist_piece[piece][from] ^ zobrist_piece[piece][to];
  st->key ^= move_key;
  if (piece == pawn) st->pawn_key ^= move_key;

  p.white_to_move ^= 1;
  p.ply++;
  st->key ^= zobrist_side;

  if (piece == CODE<Us, KING>) {
    st->pawn_key ^= move_key;
    king_sq_of<Us>(p) = uint8_t(to);
  }

  if (captured) {
    p.piece_bb[ALL<Them>] &= square_clear[to];
    p.piece_bb[captured] &= square_clear[to];
    st->material -= material_increment[captured];
    st->pst -= PieceSquare[captured][to];
    if (captured == their_pawn) st->pawn_key ^= zobrist_piece[captured][to];
    st->key ^= zobrist_piece[captured][to];
    st->rule50 = 0;
    st->reversible_plies = 0;
  } else {
    // After a capture the square is already occupied, so only a move to an empty square adds
    // occupancy.
    occupy(p, to);
  }

  p.board[to] = uint8_t(piece);
  p.piece_bb[ALL<Us>] |= square_bit[to];
  p.piece_bb[piece] |= square_bit[to];

  if (piece == pawn) {
    st->rule50 = 0;
    st->reversible_plies = 0;
    if (flag == FLAG_EP) {
      // Flipping bit 3 steps one rank to the pawn that just passed: a capture landing on d6 (43)
      // removes d5 (35), one landing on d3 (19) removes d4 (27).
      const Square victim = to ^ 8;
      p.piece_bb[ALL<Them>] &= square_clear[victim];
      p.piece_bb[their_pawn] &= square_clear[victim];
      vacate(p, victim);
      st->material -= material_increment[their_pawn];
      st->pst -= PieceSquare[their_pawn][victim];
      st->key ^= zobrist_piece[their_pawn][victim];
      st->pawn_key ^= zobrist_piece[their_pawn][victim];
      p.board[victim] = EMPTY;
    } else if (is_promotion(m)) {
      const int promoted = promoted_code(Us, flag, to);
      p.board[to] = uint8_t(promoted);
      // Tested before the new piece's bit is set, so the flag is raised only when another piece of
      // that kind is already on the board.
      if (p.piece_bb[promoted]) st->material |= MATERIAL_RANGE_FLAG;
      p.piece_bb[pawn] &= square_clear[to];
      p.piece_bb[promoted] |= square_bit[to];
      st->material += material_increment[promoted] - material_increment[pawn];
      st->pst += PieceSquare[promoted][to] - PieceSquare[pawn][to];
      st->key ^= zobrist_piece[promoted][to] ^ zobrist_piece[pawn][to];
      // The general code above moved the pawn's key to the destination; this takes it out again,
      // since the promoted piece is not part of pawn_key.
      st->pawn_key ^= zobrist_piece[pawn][to];
    } else if ((from ^ to) == 16) {
      // An en-passant square exists only when an enemy pawn stands beside the destination.
      const Square skipped = (from + to) / 2;
      // Squares a pawn of Us would attack from the skipped square are those from which enemy pawns
      // attack it: after e2-e4 (12 to 28) the skipped square is e3 (20) and d4 and f4 are tested.
      if (pawn_attacks<Us>(skipped) & p.piece_bb[their_pawn]) {
        st->ep_square = uint8_t(skipped);
        st->key ^= zobrist_ep[skipped & 7];
      }
    }
  }

  // Stored last, once every key change is in; key_count indexes the newest entry.
  p.key_history[++p.key_count] = st->key;
}

// Restores only the board, bitboards, occupancy and king square. Keys, material, scores, rights
// and counters come back by stepping to the previous state, so moves must be unmade in reverse
// order.
template <Color Us> inline void unmake_move(Position& p, Move m) {
  constexpr Color Them = ~Us;
  const Square from = move_from(m), to = move_to(m);

  p.white_to_move ^= 1;
  p.ply--;

  const int flag = move_flag(m);
  if (flag == FLAG_CASTLE) {
    detail::unmake_castle<Us>(p, from, to);
    p.state--;
    p.key_count--;
    return;
  }

  int piece = p.board[to];
  // The destination holds the promoted piece; its bit is dropped here and a pawn goes back to the
  // origin.
  if (is_promotion(m)) {
    p.piece_bb[piece] &= square_clear[to];
    piece = CODE<Us, PAWN>;
  }
  // Must be read before the state pointer steps back, as the capture is recorded in the state the
  // move created.
  const int captured = p.state->captured;
  p.board[from] = uint8_t(piece);
  p.board[to] = uint8_t(captured);
  if (piece == CODE<Us, KING>) king_sq_of<Us>(p) = uint8_t(from);

  p.piece_bb[ALL<Us>] |= square_bit[from];
  p.piece_bb[piece] |= square_bit[from];
  occupy(p, from);
  p.piece_bb[ALL<Us>] &= square_clear[to];
  p.piece_bb[piece] &= square_clear[to];

  if (captured) {
    p.piece_bb[ALL<Them>] |= square_bit[to];
    p.piece_bb[captured] |= square_bit[to];
  } else {
    vacate(p, to);
    if (flag == FLAG_EP) {
      const Square victim = to ^ 8;
      p.board[victim] = CODE<Them, PAWN>;
      p.piece_bb[ALL<Them>] |= square_bit[victim];
      p.piece_bb[CODE<Them, PAWN>] |= square_bit[victim];
      occupy(p, victim);
    }
  }

  p.state--;
  p.key_count--;
}

inline void make_move_uncounted(Position& p, Move m) {
  if (p.white_to_move) make_move<WHITE>(p, m);
  else make_move<BLACK>(p, m);
}

inline void unmake_move_by_side(Position& p, Move m) {
  // The side to move is the opponent of the one that moved, hence the swapped colours.
  if (p.white_to_move) unmake_move<BLACK>(p, m); else unmake_move<WHITE>(p, m);
}

inline void make_null(Position& p) {
  PositionState* parent = p.state;
  // Keeps the parent's evaluation flags so that unmake_null can put them back, whatever happens to
  // them in between.
  parent->saved_flags = parent->eval_flags;
  PositionState* st = parent + 1;
  std::memcpy(st, parent, STATE_NULL_COPY);
  p.state = st;
  st->key ^= zobrist_side;
  p.white_to_move ^= 1;
  p.ply++;
  st->rule50++;
  st->reversible_plies++;
  if (st->ep_square) {
    st->key ^= zobrist_ep[st->ep_square & 7];
    st->ep_square = 0;
  }
  // The score is negated for the other side and lowered by 5: a parent value of 30 becomes -35.
  st->eval = -parent->eval - 5;
  st->positional_eval = parent->positional_eval;
  st->lazy_count = parent->lazy_count;
  // The side now to move may not answer with another null move.
  st->eval_flags = parent->eval_flags & ~3;
  st->move = 0;
  p.key_history[++p.key_count] = st->key;
}

inline void unmake_null(Position& p) {
  p.state--;
  p.key_count--;
  p.ply--;
  p.white_to_move ^= 1;
  // Runs after the pointer has stepped back, because saved_flags was written in the parent state.
  p.state->eval_flags = p.state->saved_flags;
}

}  // namespace board
