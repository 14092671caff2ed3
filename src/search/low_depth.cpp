// The low-depth search: null-window nodes with 2 to 7 half plies left.  Here the cut/all
// distinction is not worth its cost; cheap static tests (a hopeless or overwhelming static
// score, a quiescence-only null move, the exchange test on every move) decide most nodes
// before any move is made.
#include "board/attacks.h"
#include "search/search_moves.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/node_support.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/search_options.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// Child of a low-depth node after a quiet (non-checking) move of Us.
template <Color Us> inline int low_depth_child(Position& p, int bound, int depth) {
  return depth <= 1 ? -qsearch<~Us>(p, 1 - bound, 0) : -low_depth_search<~Us>(p, 1 - bound, depth);
}

}  // namespace

template <Color Us> int low_depth_search(Position& p, int bound, int depth) {
  constexpr Color Them = ~Us;
  if (bound < -NODE_SCORE_LIMIT) return -NODE_SCORE_LIMIT;
  if (bound > NODE_SCORE_LIMIT) return NODE_SCORE_LIMIT;
  PositionState& st = *p.state;
  PositionState& hash_slot = *(p.state + 1);
  hash_slot.move = 0;
  const int e = st.eval;
  // Even the largest gain cannot reach the bound.
  if (e + 1125 < bound) return bound - 1;

  // Entry tests.
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  if (at_ply_limit(p)) return e;

  // Table: any bound deep enough is trusted, whoever stored it.
  Move hash_move = 0;
  {
    const uint32_t check = tt_check_of(st.key);
    const TTSlot* bucket = tt_bucket(st.key);
    int hash_depth = -1;
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
      TTEntry t;
      if (!tt_match(bucket[i], check, t)) continue;
      if (t.move && t.lower_depth > hash_depth) hash_move = t.move, hash_depth = t.lower_depth;
      if (t.lower_depth >= depth && t.lower_value >= bound) {
        hash_slot.move = t.move;
        return t.lower_value;
      }
      if (t.upper_depth >= depth && t.upper_value < bound) return t.upper_value;
    }
  }

  // The static score is so far above the bound that nothing is searched.
  if (e - (10 * depth + 70) >= bound) return e;

  // The fail-low score before any move: the static score, at most bound - 1.
  int best = std::min(bound - 1, e);

  // Null move, answered by quiescence only, and verified the same way.
  if (e >= bound && (st.eval_flags & NULL_MOVE_BIT<Us>)) {
    make_search_null(p);
    prefetch_table(p);
    const int v = -qsearch<Them>(p, 1 - bound, 0);
    unmake_search_null(p);
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    if (v >= bound) {
      const uint8_t flags = st.eval_flags;
      st.eval_flags &= ~3;
      const int w = qsearch<Us>(p, bound, 0);
      st.eval_flags = flags;
      if (p.stop.load(std::memory_order_relaxed)) return 0;
      if (w >= bound) {
        if (!hash_move) tt_store_lower(st.key, 0, depth, w);
        return w;
      }
    }
  }

  // Far below the bound only captures (of big enough pieces) and checks can help;
  // a little below it, only moves with a recorded gain.
  MovePicker picker;
  init_picker(picker, PHASE_NORMAL, hash_move);
  picker.targets = all_of<Them>(p);
  if (e + 8 * depth + 50 < bound) {
    picker.phase = PHASE_CAPTURES_ONLY;
    if (bound >= e + 32 * depth + 75) {
      picker.targets &= ~p.piece_bb[CODE<Them, PAWN>];
      if (attacks_of<Us>(st) & p.piece_bb[CODE<Them, PAWN>]) best += 125;
      if (depth <= 3 && bound >= e + 32 * depth + 400) {
        picker.targets &= ~(p.piece_bb[CODE<Them, KNIGHT>] | p.piece_bb[CODE<Them, LIGHT_BISHOP>] |
                            p.piece_bb[CODE<Them, DARK_BISHOP>]);
        best += 300;
        if (bound >= e + 32 * depth + 600) {
          picker.targets &= ~p.piece_bb[CODE<Them, ROOK>];
          best += 200;
        }
      }
    }
  } else if (depth <= 3 && e + 4 * depth < bound) {
    picker.phase = PHASE_LOW_DEPTH;
    picker.min_gain = bound - e + 4 * depth + 5;
  }
  const bool normal_order = picker.phase == PHASE_NORMAL;

  // The move loop.
  int count = 0, threshold = bound + 40, k = bound;
  const Bitboard blockers = xray_blockers_of<Us>(st);
  const bool has_pieces = st.eval_flags & NULL_MOVE_BIT<Us>;
  auto advance = [&] { ++count, ++k, threshold += 2; };
  while (const ScoredMove w = next_move<Us>(p, picker)) {
    const Move m = Move(w & MOVE_MASK);
    const Square from = move_from(m), to = move_to(m);
    const int piece = p.board[from];
    const bool capture = captured_by(p, m) != EMPTY;

    if (bound > 0 && is_pointless_reversal(p, m)) {
      best = std::max(best, 0);
      advance();
      continue;
    }
    if (count >= depth && (picker.phase == PHASE_QUIETS) && !(w & 0xE000) && !(blockers & square_bit[from]) &&
        has_pieces && max_gain[p.thread_index][piece][from * 64 + to] + 2 * depth + e < threshold) {
      advance();
      continue;
    }
    // At this depth even quiet moves must survive the exchange on their square.
    if (!(capture && (depth > 5 || (w & GOOD_CAPTURE_BITS))) && !(blockers & square_bit[from]) &&
        piece != CODE<Us, KING> && !is_en_passant(m) && m != hash_move && !see_ok<Us>(p, m)) {
      advance();
      continue;
    }

    make_search_move<Us>(p, m);

    prefetch_table(p);
    evaluate_node(p, bound - 150, bound + 150, m);
    const bool checks = gave_check<Us>(p);
    if (own_king_attacked<Us>(p) || (checks && (picker.phase == PHASE_LOW_GAINS))) {
      unmake_search_move<Us>(p, m);
      continue;
    }
    const PositionState& child = *p.state;
    int v;
    if (child.eval_exact) {
      v = -child.eval;
    } else if (checks) {
      v = -low_depth_search_in_check<Them>(p, 1 - bound, depth - 1);
    } else if (count >= depth && 2 * depth - child.eval < k) {
      unmake_search_move<Us>(p, m);
      advance();
      continue;
    } else {
      v = low_depth_child<Us>(p, bound, depth - 2);
    }
    unmake_search_move<Us>(p, m);
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    advance();

    const bool quiet = !capture && is_quiet_flag(m);
    if (v >= bound) {
      if (quiet) {
        history_reward(p, piece, to, depth);
        update_killers(st, m);
      }
      tt_store_lower(st.key, m, depth, v);
      return v;
    }
    best = std::max(best, v);
    if (quiet && e > bound - 50) history_penalty(p, piece, to, depth);
  }

  // No move at all in the full order: stalemate.
  if (count == 0 && normal_order) return 0;
  tt_store_upper(st.key, depth, best);
  return best;
}

template <Color Us> int low_depth_search_in_check(Position& p, int bound, int depth) {
  constexpr Color Them = ~Us;
  if (bound < -NODE_SCORE_LIMIT) return -NODE_SCORE_LIMIT;
  if (bound > NODE_SCORE_LIMIT) return NODE_SCORE_LIMIT;
  PositionState& st = *p.state;
  PositionState& hash_slot = *(p.state + 1);
  hash_slot.move = 0;
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  if (at_ply_limit(p)) return st.eval;

  // Table.
  Move hash_move = 0;
  {
    const uint32_t check = tt_check_of(st.key);
    const TTSlot* bucket = tt_bucket(st.key);
    int hash_depth = -1;
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
      TTEntry t;
      if (!tt_match(bucket[i], check, t)) continue;
      if (t.move && t.lower_depth > hash_depth) {
        hash_move = t.move, hash_depth = t.lower_depth;
        hash_slot.move = hash_move;
      }
      if (t.lower_depth && t.lower_depth >= depth && t.lower_value >= bound) return t.lower_value;
      if (t.upper_depth && t.upper_depth >= depth && t.upper_value < bound) return t.upper_value;
    }
  }
  if (hash_move && !move_is_valid<Us>(p, hash_move)) hash_move = 0;

  // The hash move, then the ordered evasions.
  int best = p.ply - MATE;
  ScoredMove list[MAX_MOVES + 1];
  ScoredMove* moves = list + 1;
  ScoredMove* end = generate_evasions<Us>(p, moves, ~Bitboard(0));
  end = order_evasions<Us>(p, moves, end, hash_move);
  if (hash_move) *--moves = hash_move;

  bool pruned = false;
  for (ScoredMove* q = moves; q < end; ++q) {
    const ScoredMove w = *q;
    const Move m = Move(w & MOVE_MASK);
    // A pointless reversal scores a draw at best; a losing interposition is pruned.
    if (bound > 0 && is_pointless_reversal(p, m)) {
      best = std::max(best, 0);
      continue;
    }
    if ((w & MARK_BIT) && m != hash_move && bound > -MATE_BOUND && !see_ok<Us>(p, m)) {
      pruned = true;
      continue;
    }
    if (!make_legal_move<Us>(p, m, bound - 150, bound + 150)) continue;
    // With little material left a check does not use up depth.
    const PositionState& child = *p.state;
    const bool endgame = phase_of(child) < 18;
    int v;
    if (child.eval_exact) {
      v = -child.eval;
    } else if (gave_check<Us>(p)) {
      v = -low_depth_search_in_check<Them>(p, 1 - bound, endgame ? depth - 1 : depth);
    } else {
      const int nd = depth - 1 - (endgame ? 1 : 0);
      v = nd <= 1 ? -qsearch<Them>(p, 1 - bound, 0) : -low_depth_search<Them>(p, 1 - bound, nd);
    }
    // Take the move back; a score that reaches the bound ends the node.
    unmake_search_move<Us>(p, m);
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    if (v > best) {
      if (v >= bound) {
        tt_store_lower(st.key, m, std::max(depth, 1), v);
        return v;
      }
      best = v;
    }
  }

  // A pruned evasion might have escaped the mate.
  if (pruned && best < -MATE_BOUND) best = bound - 1;
  tt_store_upper(st.key, std::max(depth, 1), best);
  return best;
}

template int low_depth_search<WHITE>(Position&, int, int);
template int low_depth_search<BLACK>(Position&, int, int);
template int low_depth_search_in_check<WHITE>(Position&, int, int);
template int low_depth_search_in_check<BLACK>(Position&, int, int);

}  // namespace search
