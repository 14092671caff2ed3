// board/movegen.cpp: the pseudo-legal generators of captures and queen promotions, quiet moves
// with under-promotions, check evasions and gain-filtered quiet moves.  Moves may still leave
// the mover's king attacked; the caller finds out after making them.
#include "board/movegen.h"

#include <cstddef>

#include "board/bitops.h"
#include "board/history.h"
#include "board/movegen_pawns.h"
#include "board/tables.h"

namespace board {

using namespace pawn_steps;

namespace {

constexpr uint32_t QUEEN_PUSH_SCORE = 0xD8000000;     // queen promotion onto an empty square
constexpr uint32_t KNIGHT_PUSH_SCORE = 0xC2000000;    // checking knight promotion, empty square
constexpr uint32_t QUEEN_CAPTURE_BONUS = 0x28000000;  // added to the capture score
constexpr uint32_t KNIGHT_CAPTURE_BONUS = 0x1A000000;
constexpr uint32_t QUEEN_EVASION_BONUS = 0x20000000;

// Rows of the capture-score tables.
constexpr int ROW_PAWN = 0, ROW_KNIGHT = 1, ROW_KING = 2, ROW_BISHOP = 3, ROW_ROOK = 5,
              ROW_QUEEN = 6;

inline uint32_t history_score(const uint16_t (&table)[16][64], int piece, Square to) {
  return uint32_t(table[piece][to]) << 16;
}

// Every move of the pieces in `pieces` to `targets`, scored by the capture table row.
template <class AttacksOf>
inline ScoredMove* piece_captures(ScoredMove* list, const Position& p, Bitboard pieces,
                                  Bitboard targets, const uint32_t (&row)[16],
                                  AttacksOf attacks_of_square) {
  for (Bitboard b = pieces; b;) {
    const Square from = pop_lowest(b);
    for (Bitboard t = attacks_of_square(from) & targets; t;) {
      const Square to = pop_lowest(t);
      list = put_move(list, row[p.board[to]], from, to);
    }
  }
  return list;
}

}  // namespace

template <Color Us>
ScoredMove* generate_captures(const Position& p, ScoredMove* list, Bitboard targets) {
  constexpr Color Them = ~Us;
  constexpr int F = FORWARD<Us>;
  const PositionState& st = *p.state;
  const uint32_t(&score)[7][16] = capture_score<Us>();
  const Bitboard pawns = p.piece_bb[CODE<Us, PAWN>];
  const Bitboard last_rank_pawns = pawns & relative_rank_bb<Us>(6);
  const Square enemy_king = king_sq_of<Them>(p);

  // En passant is listed whatever the targets: the pawn behind on the h-side first.
  if (const Square ep = st.ep_square) {
    const Bitboard candidates = pawn_attacks<Them>(ep) & pawns;
    const uint32_t ep_score = score[ROW_PAWN][CODE<Them, PAWN>];
    if (file_of(ep) != 7 && (candidates & square_bit[ep - F + 1]))
      list = put_move(list, ep_score, ep - F + 1, ep, FLAG_EP);
    if (file_of(ep) != 0 && (candidates & square_bit[ep - F - 1]))
      list = put_move(list, ep_score, ep - F - 1, ep, FLAG_EP);
  }

  targets &= all_of<Them>(p) & ~square_bit[enemy_king];
  if (targets & attacks_of<Us>(st)) {
    const Bitboard capturers = pawns & ~last_rank_pawns;
    for (Bitboard t = capture_towards_a<Us>(capturers) & targets; t;) {
      const Square to = pop_lowest(t);
      list = put_move(list, score[ROW_PAWN][p.board[to]], to - TOWARDS_A<Us>, to);
    }
    for (Bitboard t = capture_towards_h<Us>(capturers) & targets; t;) {
      const Square to = pop_lowest(t);
      list = put_move(list, score[ROW_PAWN][p.board[to]], to - TOWARDS_H<Us>, to);
    }
    list = piece_captures(list, p, p.piece_bb[CODE<Us, KNIGHT>], targets, score[ROW_KNIGHT],
                          [](Square s) { return knight_attacks[s]; });
    list = piece_captures(
        list, p, p.piece_bb[CODE<Us, LIGHT_BISHOP>] | p.piece_bb[CODE<Us, DARK_BISHOP>], targets,
        score[ROW_BISHOP], [&](Square s) { return bishop_attacks(p, s); });
    list = piece_captures(list, p, p.piece_bb[CODE<Us, ROOK>], targets, score[ROW_ROOK],
                          [&](Square s) { return rook_attacks(p, s); });
    list = piece_captures(list, p, p.piece_bb[CODE<Us, QUEEN>], targets, score[ROW_QUEEN],
                          [&](Square s) { return queen_attacks(p, s); });
    list = piece_captures(list, p, p.piece_bb[CODE<Us, KING>], targets, score[ROW_KING],
                          [](Square s) { return king_attacks[s]; });
  }

  // Queen promotions, and knight promotions only where the knight gives check: the other
  // under-promotions are quiet moves.
  const Bitboard enemy_king_bit = square_bit[enemy_king];
  for (Bitboard b = last_rank_pawns; b;) {
    const Square from = pop_lowest(b);
    const Square ahead = from + F;
    if (p.board[ahead] == EMPTY) {
      list = put_move(list, QUEEN_PUSH_SCORE, from, ahead, FLAG_PROMO_QUEEN);
      if (knight_attacks[ahead] & enemy_king_bit)
        list = put_move(list, KNIGHT_PUSH_SCORE, from, ahead, FLAG_PROMO_KNIGHT);
    }
    // Both capture squares lie on one rank, so the lower square is the a-side one.
    for (Bitboard t = pawn_attacks<Us>(from) & targets; t;) {
      const Square to = pop_lowest(t);
      const uint32_t base = score[ROW_PAWN][p.board[to]];
      list = put_move(list, base + QUEEN_CAPTURE_BONUS, from, to, FLAG_PROMO_QUEEN);
      if (knight_attacks[to] & enemy_king_bit)
        list = put_move(list, base + KNIGHT_CAPTURE_BONUS, from, to, FLAG_PROMO_KNIGHT);
    }
  }
  *list = 0;
  return list;
}

template <Color Us>
ScoredMove* generate_quiets(const Position& p, ScoredMove* list) {
  constexpr Color Them = ~Us;
  constexpr int F = FORWARD<Us>;
  const PositionState& st = *p.state;
  const uint16_t(&history_of)[16][64] = history[p.thread_index];
  const Bitboard empty = ~p.occupied;
  const Bitboard danger = attacks_of<Them>(st);
  const Square king = king_sq_of<Us>(p);
  const Square enemy_king = king_sq_of<Them>(p);

  // Squares from which a piece of each kind would attack the enemy king directly.
  const Bitboard pawn_checks = pawn_attacks<Them>(enemy_king);
  const Bitboard knight_checks = knight_attacks[enemy_king];
  const Bitboard bishops = p.piece_bb[CODE<Us, LIGHT_BISHOP>] | p.piece_bb[CODE<Us, DARK_BISHOP>];
  const Bitboard rooks = p.piece_bb[CODE<Us, ROOK>], queens = p.piece_bb[CODE<Us, QUEEN>];
  const Bitboard diagonal_checks = (bishops | queens) ? bishop_attacks(p, enemy_king) : 0;
  const Bitboard straight_checks = (rooks | queens) ? rook_attacks(p, enemy_king) : 0;
  auto mark = [](Square to, Bitboard checks) { return (checks >> to & 1) ? MARK_BIT : 0u; };

  // 1. Castling, the h-side first: the squares the king and rook cross or land on empty but
  // for themselves, the ones the king crosses and lands on not attacked (the king itself is
  // not in check here), and no enemy rook or queen waiting behind the castling rook.
  const CastlingRules& rules = p.castling_rules;
  const Bitboard their_straight = p.piece_bb[CODE<Them, ROOK>] | p.piece_bb[CODE<Them, QUEEN>];
  for (const int index : {castling_index(Us, true), castling_index(Us, false)}) {
    if ((st.castling & castling_bit(index)) && !(p.occupied & rules.must_be_empty[index]) &&
        !(danger & rules.king_path[index]) && !(rules.rook_shadow[index] & their_straight)) {
      const Square king_to = castling_king_to(index);
      list = put_move(list, history_score(history_of, CODE<Us, KING>, king_to), king, king_to,
                      FLAG_CASTLE);
    }
  }

  // 2. Pawn pushes by destination, a double push just before the single push of its pawn.
  constexpr int pawn = CODE<Us, PAWN>;
  const Bitboard pushes = forward<Us>(p.piece_bb[pawn]) & empty & ~relative_rank_bb<Us>(7);
  for (Bitboard t = pushes; t;) {
    const Square to = pop_lowest(t);
    if (relative_rank<Us>(to) == 2 && p.board[to + F] == EMPTY)
      list = put_move(list, history_score(history_of, pawn, to + F) | mark(to + F, pawn_checks),
                      to - F, to + F);
    list = put_move(list, history_score(history_of, pawn, to) | mark(to, pawn_checks), to - F, to);
  }

  // 3. Queens, rooks, bishops (each bishop scored with its own code).
  auto slider_moves = [&](Bitboard pieces, Bitboard checks, auto attacks_from) {
    for (Bitboard b = pieces; b;) {
      const Square from = pop_lowest(b);
      const int piece = p.board[from];
      for (Bitboard t = attacks_from(from) & empty; t;) {
        const Square to = pop_lowest(t);
        list = put_move(list, history_score(history_of, piece, to) | mark(to, checks), from, to);
      }
    }
  };
  slider_moves(queens, diagonal_checks | straight_checks,
               [&](Square s) { return queen_attacks(p, s); });
  slider_moves(rooks, straight_checks, [&](Square s) { return rook_attacks(p, s); });
  slider_moves(bishops, diagonal_checks, [&](Square s) { return bishop_attacks(p, s); });

  // 4. The king, to squares the enemy does not attack.
  for (Bitboard t = king_attacks[king] & empty & ~danger; t;) {
    const Square to = pop_lowest(t);
    list = put_move(list, history_score(history_of, CODE<Us, KING>, to), king, to);
  }

  // 5. Knights.
  slider_moves(p.piece_bb[CODE<Us, KNIGHT>], knight_checks,
               [](Square s) { return knight_attacks[s]; });

  // 6. Under-promotions; a checking knight promotion is in the capture list instead.
  const Bitboard enemy_king_bit = square_bit[enemy_king];
  const Bitboard victims = all_of<Them>(p) & ~enemy_king_bit;
  auto under_promotions = [&](Square from, Square to) {
    const uint32_t score = history_score(history_of, pawn, to);
    if (!(knight_attacks[to] & enemy_king_bit))
      list = put_move(list, score, from, to, FLAG_PROMO_KNIGHT);
    list = put_move(list, score, from, to, FLAG_PROMO_ROOK);
    list = put_move(list, score, from, to, FLAG_PROMO_BISHOP);
  };
  for (Bitboard b = p.piece_bb[pawn] & relative_rank_bb<Us>(6); b;) {
    const Square from = pop_lowest(b);
    if (p.board[from + F] == EMPTY) under_promotions(from, from + F);
    for (Bitboard t = pawn_attacks<Us>(from) & victims; t;) under_promotions(from, pop_lowest(t));
  }
  *list = 0;
  return list;
}

template <Color Us>
ScoredMove* generate_evasions(const Position& p, ScoredMove* list, Bitboard targets) {
  constexpr Color Them = ~Us;
  constexpr int F = FORWARD<Us>;
  const PositionState& st = *p.state;
  const uint32_t(&score)[7][16] = capture_score<Us>();
  const Square king = king_sq_of<Us>(p);
  const Bitboard checkers = king_checkers_of<Us>(st);

  // 1. King moves, off the lines the checking sliders keep attacking through the king.
  const Square c1 = lowest_square(checkers);
  Bitboard escapes = kind_of(p.board[c1]) == PAWN ? king_attacks[king] : king_escape[king][c1];
  const Bitboard other_checkers = clear_lowest(checkers);
  if (other_checkers) {
    const Square c2 = lowest_square(other_checkers);
    if (kind_of(p.board[c2]) != PAWN) escapes &= king_escape[king][c2];
  }
  escapes &= ~attacks_of<Them>(st) & ~all_of<Us>(p) & ~p.piece_bb[CODE<Them, KING>] & targets;
  for (Bitboard t = escapes; t;) {
    const Square to = pop_lowest(t);
    list = put_move(list, score[ROW_KING][p.board[to]], king, to);
  }

  // 2. Against a double check only the king can move.
  if (other_checkers) {
    *list = 0;
    return list;
  }

  // 3. Capture the checker or block its line.
  targets &= path_to[king][c1];
  if (!targets) {
    *list = 0;
    return list;
  }
  constexpr int pawn = CODE<Us, PAWN>;
  const Bitboard pawns = p.piece_bb[pawn];
  const Bitboard promotion_rank = relative_rank_bb<Us>(7);

  // A pawn move onto the promotion rank becomes four moves, the queen first.
  auto pawn_move = [&](Square from, Square to, uint32_t move_score, uint32_t queen_score) {
    if (square_bit[to] & promotion_rank) {
      list = put_move(list, queen_score, from, to, FLAG_PROMO_QUEEN);
      list = put_move(list, 0, from, to, FLAG_PROMO_KNIGHT);
      list = put_move(list, 0, from, to, FLAG_PROMO_ROOK);
      list = put_move(list, 0, from, to, FLAG_PROMO_BISHOP);
    } else {
      list = put_move(list, move_score, from, to);
    }
  };

  // a. Pawn captures of the checker, the pawn on the a-side first.
  if (targets & checkers) {
    const uint32_t capture = score[ROW_PAWN][p.board[c1]];
    for (Bitboard b = pawn_attacks<Them>(c1) & pawns; b;)  // a-side pawn: the lower square
      pawn_move(pop_lowest(b), c1, capture, capture + QUEEN_EVASION_BONUS);
  }

  // b. En passant, when the pawn that just moved two squares is the checker.
  if (const Square ep = st.ep_square; ep && (targets & square_bit[ep - F])) {
    const Bitboard candidates = pawn_attacks<Them>(ep) & pawns;
    const uint32_t ep_score = score[ROW_PAWN][CODE<Them, PAWN>];
    if (file_of(ep) != 0 && (candidates & square_bit[ep - F - 1]))
      list = put_move(list, ep_score, ep - F - 1, ep, FLAG_EP);
    if (file_of(ep) != 7 && (candidates & square_bit[ep - F + 1]))
      list = put_move(list, ep_score, ep - F + 1, ep, FLAG_EP);
  }

  // c, d. Pawn pushes onto blocking squares, single ones first.
  const Bitboard empty = ~p.occupied;
  const Bitboard block_squares = targets & empty;
  const uint32_t block = score[ROW_PAWN][EMPTY];
  const Bitboard single = forward<Us>(pawns) & empty;
  for (Bitboard t = single & block_squares; t;) {
    const Square to = pop_lowest(t);
    pawn_move(to - F, to, block, block);
  }
  for (Bitboard t = forward<Us>(single & relative_rank_bb<Us>(2)) & block_squares; t;) {
    const Square to = pop_lowest(t);
    list = put_move(list, block, to - 2 * F, to);
  }

  // e. Pieces capturing the checker or blocking.
  list = piece_captures(list, p, p.piece_bb[CODE<Us, KNIGHT>], targets, score[ROW_KNIGHT],
                        [](Square s) { return knight_attacks[s]; });
  list = piece_captures(list, p,
                        p.piece_bb[CODE<Us, LIGHT_BISHOP>] | p.piece_bb[CODE<Us, DARK_BISHOP>],
                        targets, score[ROW_BISHOP], [&](Square s) { return bishop_attacks(p, s); });
  list = piece_captures(list, p, p.piece_bb[CODE<Us, ROOK>], targets, score[ROW_ROOK],
                        [&](Square s) { return rook_attacks(p, s); });
  list = piece_captures(list, p, p.piece_bb[CODE<Us, QUEEN>], targets, score[ROW_QUEEN],
                        [&](Square s) { return queen_attacks(p, s); });
  *list = 0;
  return list;
}

template <Color Us>
ScoredMove* generate_gain_quiets(const Position& p, ScoredMove* list, int min_gain) {
  constexpr Color Them = ~Us;
  constexpr int F = FORWARD<Us>;
  const int16_t(&gain_of)[16][4096] = max_gain[p.thread_index];
  const Bitboard empty = ~p.occupied;
  ScoredMove* const begin = list;

  auto consider = [&](int piece, Square from, Square to) {
    const int gain = gain_of[piece][from * 64 + to];
    if (gain >= min_gain) list = put_move(list, uint32_t(uint16_t(gain)) << 16, from, to);
  };

  constexpr int pawn = CODE<Us, PAWN>;
  for (Bitboard t = forward<Us>(p.piece_bb[pawn]) & empty & ~relative_rank_bb<Us>(7); t;) {
    const Square to = pop_lowest(t);
    if (relative_rank<Us>(to) == 2 && p.board[to + F] == EMPTY) consider(pawn, to - F, to + F);
    consider(pawn, to - F, to);
  }
  auto piece_moves = [&](int piece, auto attacks_from) {
    for (Bitboard b = p.piece_bb[piece]; b;) {
      const Square from = pop_lowest(b);
      for (Bitboard t = attacks_from(from) & empty; t;) consider(piece, from, pop_lowest(t));
    }
  };
  piece_moves(CODE<Us, KNIGHT>, [](Square s) { return knight_attacks[s]; });
  piece_moves(CODE<Us, LIGHT_BISHOP>, [&](Square s) { return bishop_attacks(p, s); });
  piece_moves(CODE<Us, DARK_BISHOP>, [&](Square s) { return bishop_attacks(p, s); });
  piece_moves(CODE<Us, ROOK>, [&](Square s) { return rook_attacks(p, s); });
  piece_moves(CODE<Us, QUEEN>, [&](Square s) { return queen_attacks(p, s); });
  const Square king = king_sq_of<Us>(p);
  for (Bitboard t = king_attacks[king] & empty & ~attacks_of<Them>(*p.state); t;)
    consider(CODE<Us, KING>, king, pop_lowest(t));
  *list = 0;

  // Highest gain first (gains are signed); equal gains by the larger entry.  Insertion sort
  // from the end of the list towards its start.
  auto before = [](ScoredMove a, ScoredMove b) {
    const int ga = int16_t(a >> 16), gb = int16_t(b >> 16);
    return ga != gb ? ga > gb : a > b;
  };
  const ptrdiff_t n = list - begin;
  for (ptrdiff_t i = n - 2; i >= 0; --i) {
    const ScoredMove entry = begin[i];
    ptrdiff_t j = i;
    for (; j + 1 < n && before(begin[j + 1], entry); ++j) begin[j] = begin[j + 1];
    begin[j] = entry;
  }
  return list;
}

template <Color Us>
ScoredMove* generate_all(const Position& p, ScoredMove* list) {
  if (king_checkers_of<Us>(*p.state)) return generate_evasions<Us>(p, list, ~Bitboard(0));
  list = generate_captures<Us>(p, list, all_of<~Us>(p));
  return generate_quiets<Us>(p, list);
}

ScoredMove* generate_all(const Position& p, ScoredMove* list) {
  return p.white_to_move ? generate_all<WHITE>(p, list) : generate_all<BLACK>(p, list);
}

#define QUARNEL_INSTANTIATE_GENERATORS(C)                                            \
  template ScoredMove* generate_captures<C>(const Position&, ScoredMove*, Bitboard); \
  template ScoredMove* generate_quiets<C>(const Position&, ScoredMove*);             \
  template ScoredMove* generate_evasions<C>(const Position&, ScoredMove*, Bitboard); \
  template ScoredMove* generate_gain_quiets<C>(const Position&, ScoredMove*, int);   \
  template ScoredMove* generate_all<C>(const Position&, ScoredMove*);
QUARNEL_INSTANTIATE_GENERATORS(WHITE)
QUARNEL_INSTANTIATE_GENERATORS(BLACK)
#undef QUARNEL_INSTANTIATE_GENERATORS

}  // namespace board
