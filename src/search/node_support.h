// Small pieces shared by every node routine of the search: score constants, the draw tests
// at node entry, the legality and check tests after a move, the move classifications the
// pruning and extension rules use, and list helpers for the routines that order their own
// short lists.  All inline: they sit on the hottest paths.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/history.h"
#include "board/legal_moves.h"
#include "search/search_moves.h"
#include "board/position.h"
#include "board/repetition.h"
#include "board/score_range.h"
#include "board/tables.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "search/driver_state.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/search_control.h"
#include "search/strength.h"
#include "search/tt.h"

namespace search {

using board::Bitboard;
using board::Color;
using board::Move;
using board::Position;
using board::PositionState;
using board::ScoredMove;
using board::Square;

using board::MATE;
using board::MATE_BOUND;
using board::NODE_SCORE_LIMIT;
// The window that disables the evaluation's lazy exit.
using eval::FULL_WINDOW_HIGH;
using eval::FULL_WINDOW_LOW;

// The best score of a move loop that has not searched a move yet (below every real score).
constexpr int NO_SCORE = -32750;
static_assert(NO_SCORE < -MATE);

// Starts loading the table bucket of the position just reached: the child's evaluation
// runs meanwhile, and the child's probe then finds the line in the cache.
inline void prefetch_table(const Position& p) { __builtin_prefetch(tt_bucket(p.state->key)); }

// Upper half of a list word that makes the hash move sort before everything else.
constexpr uint32_t HASH_MOVE_KEY = 0xFFFF0000u;
// Capture words whose victim is worth at least the attacker (bit 21 more, bit 20 equal).
constexpr uint32_t GOOD_CAPTURE_BITS = 0x00300000u;

// Bit of eval_flags that lets side C make a null move (it has a knight, bishop, rook or
// queen); the same bit tells that C has a piece other than king and pawns.
template <Color C> constexpr uint8_t NULL_MOVE_BIT = C == board::WHITE ? 2 : 1;

// Index of the highest set bit of a positive number.
inline int bsr(unsigned v) { return 31 - std::countl_zero(v); }

// 2^n for the small non-negative n of the pruning margins.
inline int pow2(int n) { return 1 << n; }

// Every node of the search begins here: its thread's poll countdown, then its record's stop
// flag.  A node whose record is stopped returns 0 at once, and its callers discard that
// value; that is the only way a search ends.
inline bool stopped_at_entry(Position& p) {
  if (--poll_countdown[p.thread_index].value <= 0) poll_search(p);
  return p.stop.load(std::memory_order_relaxed);
}

// The score a node has at its entry, before any search: a position that already occurred
// within the reversible moves (4, 6, 8 ... plies back, never beyond the game's start or
// the last capture, pawn move or castling) is a draw, and so is the rule-50 counter reaching
// 100, unless the side to move is checkmated: a mate given with the hundredth half-move ends
// the game before the draw can be claimed.
inline std::optional<int> score_at_entry(Position& p) {
  const PositionState& st = *p.state;
  if (st.rule50 >= 100) {
    const bool in_check = p.white_to_move ? board::king_checkers_of<board::WHITE>(st) != 0
                                          : board::king_checkers_of<board::BLACK>(st) != 0;
    return in_check && !board::has_legal_move(p) ? p.ply - MATE : 0;
  }
  if (board::repeats_earlier_position(p)) return 0;
  return std::nullopt;
}

// A line so long that the state stack or the key history would run out answers with the
// static score instead of searching on.  Every node asks on entry, so this is also where the
// deepest ply reached is noted (the reported seldepth).
inline bool at_ply_limit(Position& p) {
  if (p.ply > p.deepest_ply.get()) p.deepest_ply.set(p.ply);
  return p.ply >= max_search_ply;
}

// Makes m and evaluates the new position with the window (low, high), which also fills its
// attack information.  A move that leaves Us's king attacked is taken back at once, and
// the answer is false.
template <Color Us> inline bool make_legal_move(Position& p, Move m, int low, int high) {
  make_search_move<Us>(p, m);
  prefetch_table(p);
  evaluate_node(p, low, high, m);
  if (!board::own_king_attacked<Us>(p)) return true;
  unmake_search_move<Us>(p, m);
  return false;
}

// After Us made a move and the new position was evaluated: does Them stand in check?
template <Color Us> inline bool gave_check(const Position& p) {
  return board::king_checkers_of<~Us>(*p.state) != 0;
}

// The move that undoes `previous` (same piece back to where it came from).
inline bool is_reversal(Move m, Move previous) {
  return previous && board::move_from(m) == board::move_to(previous) &&
         board::move_to(m) == board::move_from(previous) && board::move_flag(m) == 0;
}

// The side's own previous move undone while nothing irreversible happened since, onto an
// empty square: it can only lead back to a position already searched.
inline bool is_pointless_reversal(const Position& p, Move m) {
  const PositionState& st = *p.state;
  return st.reversible_plies >= 2 && is_reversal(m, (&st - 1)->move) && p.board[board::move_to(m)] == board::EMPTY;
}

// is_quiet_move for a move of the position, before it is made.
inline bool is_quiet(const Position& p, Move m) { return is_quiet_move(m, board::captured_by(p, m)); }

// A pawn of Us that has just arrived on `to` (relative rank at least min_rank) with no
// enemy pawn able to stop or take it.  Call after the move with the moving piece's code.
template <Color Us> inline bool passed_pawn_arrival(const Position& p, int moved_piece, Square to, int min_rank) {
  return moved_piece == board::CODE<Us, board::PAWN> && board::relative_rank<Us>(to) >= min_rank &&
         !(board::passed_mask<Us>(to) & p.piece_bb[board::CODE<~Us, board::PAWN>]);
}

// The game phase of a state (knights and bishops 1, rooks 3, queens 6), unclamped.
inline int phase_of(const PositionState& st) { return st.material & 0xFF; }

// Moves the greatest remaining word (unsigned) of [at, end) to `at` and returns it.
inline ScoredMove select_best(ScoredMove* at, ScoredMove* end) {
  ScoredMove* best = at;
  for (ScoredMove* q = at + 1; q < end; ++q)
    if (*q > *best) best = q;
  std::swap(*at, *best);
  return *at;
}

// Gives the hash move's entry the top key so that it is selected first.
inline void mark_hash_move(ScoredMove* begin, ScoredMove* end, Move hash_move) {
  if (!hash_move) return;
  for (ScoredMove* q = begin; q < end; ++q)
    if ((*q & board::MOVE_MASK) == hash_move) *q = (*q & 0xFFFF) | HASH_MOVE_KEY;
}

// Descending insertion sort of whole words, compared unsigned.
inline void sort_descending(ScoredMove* begin, ScoredMove* end) {
  for (ScoredMove* i = begin + 1; i < end; ++i) {
    const ScoredMove w = *i;
    ScoredMove* j = i;
    for (; j > begin && j[-1] < w; --j) *j = j[-1];
    *j = w;
  }
}

// Orders the evasions of an in-check node: the hash move (tried on its own before) is
// taken out, captures keep their capture key, the other evasions get the killers' keys or
// their history shifted into the key, then the list is sorted.  Returns the new end.
template <Color Us>
inline ScoredMove* order_evasions(const Position& p, ScoredMove* begin, ScoredMove* end, Move hash_move) {
  const PositionState& st = *p.state;
  const uint16_t* hist = board::history[p.thread_index][0];
  ScoredMove* out = begin;
  for (ScoredMove* q = begin; q < end; ++q) {
    ScoredMove w = *q;
    const Move m = Move(w & board::MOVE_MASK);
    if (m == hash_move) continue;
    const Square to = board::move_to(m);
    if (p.board[to] == board::EMPTY && !board::is_en_passant(m)) {
      if (m == st.killer1) w |= 0x7FFF8000u;
      else if (m == st.killer2) w |= 0x7FFF0000u;
      else w |= uint32_t(hist[p.board[board::move_from(m)] * 64 + to]) << 15;
    }
    *out++ = w;
  }
  *out = 0;
  sort_descending(begin, out);
  return out;
}

// Null-window test of a move of Us (just made) at the root or a PV node, which must beat
// alpha to matter: the opponent's cut or low-depth routine, by depth, in the in-check form
// when the move checks, with bound -alpha; the score is negated for Us.
template <Color Us> inline int null_window_test(Position& p, int alpha, int depth, bool checks) {
  constexpr Color Them = ~Us;
  if (depth >= 8) return checks ? -cut_search_in_check<Them>(p, -alpha, depth) : -cut_search<Them>(p, -alpha, depth);
  return checks ? -low_depth_search_in_check<Them>(p, -alpha, depth) : -low_depth_search<Them>(p, -alpha, depth);
}

}  // namespace search
