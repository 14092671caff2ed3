// Quiescence search: the null-window and the full-window forms, each for the side to move
// in check and not in check.  Captures are resolved until the position is quiet; within
// the first quiescence plies quiet checks (and in the PV form quiet moves with a recorded
// positional gain) are tried too, so that the main search never stands pat in the middle
// of an exchange or just before a forcing move.
#include "search/search_moves.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/node_support.h"
#include "search/search.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// Table probe shared by the null-window forms.  Any stored bound is deep enough (the
// quiescence search stores depth 1); ages are not refreshed.  Returns true with the stored
// value when a bound settles the node; otherwise leaves the hash move.
inline bool qs_probe(uint64_t key, int bound, int& value, Move& hash_move) {
  const uint32_t check = tt_check_of(key);
  const TTSlot* bucket = tt_bucket(key);
  int hash_depth = -1;
  hash_move = 0;
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry e;
    if (!tt_match(bucket[i], check, e)) continue;
    if (e.lower_depth && e.lower_value >= bound) return value = e.lower_value, true;
    if (e.upper_depth && e.upper_value < bound) return value = e.upper_value, true;
    if (e.move && e.lower_depth > hash_depth) hash_move = e.move, hash_depth = e.lower_depth;
  }
  return false;
}

// The same for the full-window forms, which also take an exact entry as it is.
inline bool pv_qs_probe(uint64_t key, int alpha, int beta, int& value, Move& hash_move) {
  const uint32_t check = tt_check_of(key);
  const TTSlot* bucket = tt_bucket(key);
  int hash_depth = -1;
  hash_move = 0;
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry e;
    if (!tt_match(bucket[i], check, e)) continue;
    if (e.flags & TT_EXACT) return value = e.lower_value, true;
    if (e.lower_depth && e.lower_value >= beta) return value = e.lower_value, true;
    if (e.upper_depth && e.upper_value <= alpha) return value = e.upper_value, true;
    if (e.move && e.lower_depth > hash_depth) hash_move = e.move, hash_depth = e.lower_depth;
  }
  return false;
}

// Score of the child after Us's move, null window: a final child score is taken as it is,
// otherwise the opponent's routine for its check state.
template <Color Us> inline int qs_child(Position& p, int bound, int depth) {
  const PositionState& child = *p.state;
  if (child.eval_exact) return -child.eval;
  return gave_check<Us>(p) ? -qsearch_in_check<~Us>(p, 1 - bound, depth) : -qsearch<~Us>(p, 1 - bound, depth);
}

template <Color Us> inline int pv_qs_child(Position& p, int alpha, int beta, int depth) {
  const PositionState& child = *p.state;
  if (child.eval_exact) return -child.eval;
  return gave_check<Us>(p) ? -pv_qsearch_in_check<~Us>(p, -beta, -alpha, depth)
                           : -pv_qsearch<~Us>(p, -beta, -alpha, depth);
}

// What searching one move of a null-window quiescence node came to.
enum class QsStep { NEXT, CUTOFF, STOPPED };

// Searches m at child_depth if it is legal and takes it back; best rises to its score.  A
// score reaching the bound is stored as the node's lower bound: the node returns best.
template <Color Us> inline QsStep qs_try_move(Position& p, Move m, int bound, int child_depth, int& best) {
  if (!make_legal_move<Us>(p, m, bound - 150, bound + 150)) return QsStep::NEXT;
  const int v = qs_child<Us>(p, bound, child_depth);
  unmake_search_move<Us>(p, m);
  if (p.stop.load(std::memory_order_relaxed)) return QsStep::STOPPED;
  if (v > best) {
    best = v;
    if (v >= bound) {
      tt_store_lower(p.state->key, m, 1, v);
      return QsStep::CUTOFF;
    }
  }
  return QsStep::NEXT;
}

template <Color Them> inline Bitboard minor_pieces(const Position& p) {
  return p.piece_bb[CODE<Them, KNIGHT>] | p.piece_bb[CODE<Them, LIGHT_BISHOP>] | p.piece_bb[CODE<Them, DARK_BISHOP>];
}

// Evasion targets of a side in check far below its bound: only captures can help, and
// only of pieces that close enough of the gap.  best is the score the node may claim
// without any move.
template <Color Us> inline Bitboard evasion_targets(const Position& p, int bound, int& best) {
  constexpr Color Them = ~Us;
  const int e = p.state->eval;
  if (e + 10 >= bound) {
    best = p.ply - MATE;
    return ~Bitboard(0);
  }
  Bitboard targets = all_of<Them>(p);
  best = e + 10;
  if (bound - 200 > e + 10) {
    targets &= ~p.piece_bb[CODE<Them, PAWN>];
    best = e + 210;
    if (bound - 500 > e + 210) targets &= ~minor_pieces<Them>(p);
  }
  return targets;
}

}  // namespace

template <Color Us> int qsearch(Position& p, int bound, int depth) {
  constexpr Color Them = ~Us;
  if (bound < -NODE_SCORE_LIMIT) return -NODE_SCORE_LIMIT;
  if (bound > NODE_SCORE_LIMIT) return NODE_SCORE_LIMIT;
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  PositionState& st = *p.state;
  if (at_ply_limit(p)) return st.eval;

  int value;
  Move hash_move;
  if (qs_probe(st.key, bound, value, hash_move)) return value;

  // Stand pat.
  int best = st.eval + 5;
  if (best >= bound) return best;

  // Captures of pieces too small to reach the bound are not generated.
  Bitboard targets = all_of<Them>(p);
  if (bound - 160 > best) {
    targets &= ~p.piece_bb[CODE<Them, PAWN>];
    if (bound - 500 > best) {
      targets &= ~minor_pieces<Them>(p);
      if (bound - 800 > best) targets &= ~p.piece_bb[CODE<Them, ROOK>];
    }
    if (attacks_of<Us>(st) & p.piece_bb[CODE<Them, PAWN>]) best += 160;
  }

  // Captures by selection; losing ones are dropped unless moving the piece may
  // uncover a check.
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_captures<Us>(p, list, targets);
  mark_hash_move(list, end, hash_move);
  const Bitboard blockers = xray_blockers_of<Us>(st);
  for (ScoredMove* q = list; q < end; ++q) {
    const ScoredMove w = select_best(q, end);
    const Move m = Move(w & MOVE_MASK);
    if (!(w & GOOD_CAPTURE_BITS) && m != hash_move && !(blockers & square_bit[move_from(m)]) && !see_ok<Us>(p, m))
      continue;
    const QsStep step = qs_try_move<Us>(p, m, bound, depth - 1, best);
    if (step == QsStep::STOPPED) return 0;
    if (step == QsStep::CUTOFF) return best;
  }

  // Quiet checks in the first quiescence plies, when the static score is near.
  if (depth >= -1 && st.eval >= bound - (12 << (depth + 4)) - 100) {
    end = generate_quiet_checks<Us>(p, list, targets);
    for (ScoredMove* q = list; q < end; ++q) {
      const Move m = Move(*q & MOVE_MASK);
      const QsStep step = qs_try_move<Us>(p, m, bound, depth - 1, best);
      if (step == QsStep::STOPPED) return 0;
      if (step == QsStep::CUTOFF) return best;
    }
  }

  tt_store_upper(st.key, 1, best);
  return best;
}

template <Color Us> int qsearch_in_check(Position& p, int bound, int depth) {
  if (bound < -NODE_SCORE_LIMIT) return -NODE_SCORE_LIMIT;
  if (bound > NODE_SCORE_LIMIT) return NODE_SCORE_LIMIT;
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  PositionState& st = *p.state;
  if (at_ply_limit(p)) return st.eval;

  int value;
  Move hash_move;
  if (qs_probe(st.key, bound, value, hash_move)) return value;

  int best;
  const Bitboard targets = evasion_targets<Us>(p, bound, best);
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_evasions<Us>(p, list, targets);
  // A forced reply does not use up quiescence depth.
  const int child_depth = end - list > 1 ? depth - 1 : depth;
  mark_hash_move(list, end, hash_move);

  const bool has_pieces = st.eval_flags & NULL_MOVE_BIT<Us>;
  bool pruned = false;
  for (ScoredMove* q = list; q < end; ++q) {
    const ScoredMove w = select_best(q, end);
    const Move m = Move(w & MOVE_MASK);
    if (m != hash_move && bound > -MATE_BOUND) {
      // A losing interposition, or a quiet evasion that cannot gain enough.
      if ((w & MARK_BIT) && !see_ok<Us>(p, m)) {
        pruned = true;
        continue;
      }
      const Square from = move_from(m), to = move_to(m);
      if (is_quiet(p, m) && has_pieces &&
          max_gain[p.thread_index][p.board[from]][from * 64 + to] + st.eval < bound + 25) {
        pruned = true;
        continue;
      }
    }
    const QsStep step = qs_try_move<Us>(p, m, bound, child_depth, best);
    if (step == QsStep::STOPPED) return 0;
    if (step == QsStep::CUTOFF) return best;
  }

  // A pruned evasion might have escaped the mate.
  if (pruned && best < -MATE_BOUND) best = bound - 1;
  tt_store_upper(st.key, 1, best);
  return best;
}

template <Color Us> int pv_qsearch(Position& p, int alpha, int beta, int depth) {
  constexpr Color Them = ~Us;
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  if (beta < -MATE) return -MATE;
  if (alpha > MATE) return MATE;
  PositionState& st = *p.state;
  if (at_ply_limit(p)) return st.eval;

  int value;
  Move hash_move;
  if (pv_qs_probe(st.key, alpha, beta, value, hash_move)) return value;

  // Stand pat, and the captures that are too small to matter.
  const int stand_pat = st.eval + 5;
  if (stand_pat >= beta) return stand_pat;
  int best = stand_pat;
  Bitboard targets = all_of<Them>(p);
  if (stand_pat > alpha) {
    alpha = stand_pat;
  } else if (stand_pat < alpha - 160) {
    targets &= ~p.piece_bb[CODE<Them, PAWN>];
    if (stand_pat < alpha - 500) {
      targets &= ~minor_pieces<Them>(p);
      if (stand_pat < alpha - 800) targets &= ~p.piece_bb[CODE<Them, ROOK>];
    }
    best = stand_pat + 160;
  }

  Move best_move = 0;
  // Searches one move with the full window; true when it failed high (result in value).
  auto search_move = [&](Move m, bool quiet_gain) -> bool {
    make_search_move<Us>(p, m);
    prefetch_table(p);
    evaluate_node(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, m);
    if (own_king_attacked<Us>(p) || (quiet_gain && (gave_check<Us>(p) || -p.state->eval < alpha))) {
      unmake_search_move<Us>(p, m);
      return false;
    }
    const int v = pv_qs_child<Us>(p, alpha, beta, quiet_gain ? 0 : depth - 1);
    unmake_search_move<Us>(p, m);
    if (p.stop.load(std::memory_order_relaxed)) return value = 0, true;
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_move = m;
        if (quiet_gain || v >= beta) tt_store_lower(st.key, m, 1, v);
        if (v >= beta) return value = v, true;
        alpha = v;
      }
    }
    return false;
  };

  // Winning, equal and safe captures now; the others only at the first
  // quiescence ply, after them.
  ScoredMove list[MAX_MOVES];
  ScoredMove deferred[MAX_MOVES];
  int deferred_count = 0;
  ScoredMove* end = generate_captures<Us>(p, list, targets);
  mark_hash_move(list, end, hash_move);
  for (ScoredMove* q = list; q < end; ++q) {
    const ScoredMove w = select_best(q, end);
    const Move m = Move(w & MOVE_MASK);
    if (!(w & GOOD_CAPTURE_BITS) && m != hash_move && !see_ok<Us>(p, m)) {
      deferred[deferred_count++] = m;
      continue;
    }
    if (search_move(m, false)) return value;
  }
  if (depth > 0)
    for (int i = 0; i < deferred_count; ++i)
      if (search_move(Move(deferred[i]), false)) return value;

  // Quiet checks.
  if (depth >= -2 && st.eval >= alpha - (12 << (depth + 5)) - 100) {
    end = generate_quiet_checks<Us>(p, list, targets);
    for (ScoredMove* q = list; q < end; ++q)
      if (search_move(Move(*q & MOVE_MASK), false)) return value;
  }

  // Quiet moves that have been seen to gain enough positionally to reach alpha.
  if (depth >= 0 && st.eval + 150 >= alpha) {
    end = generate_gain_quiets<Us>(p, list, alpha - st.eval);
    for (ScoredMove* q = list; q < end; ++q)
      if (search_move(Move(*q & MOVE_MASK), true)) return value;
  }

  if (best_move) tt_store_exact(st.key, best_move, 1, best);
  else tt_store_upper(st.key, 1, best);
  return best;
}

template <Color Us> int pv_qsearch_in_check(Position& p, int alpha, int beta, int depth) {
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  if (beta < -MATE) return -MATE;
  if (alpha > MATE) return MATE;
  PositionState& st = *p.state;
  if (at_ply_limit(p)) return st.eval;

  int value;
  Move hash_move;
  if (pv_qs_probe(st.key, alpha, beta, value, hash_move)) return value;

  int best;
  const Bitboard targets = evasion_targets<Us>(p, alpha, best);
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_evasions<Us>(p, list, targets);
  const int child_depth = end - list > 1 ? depth - 1 : depth;
  mark_hash_move(list, end, hash_move);

  Move best_move = 0;
  for (ScoredMove* q = list; q < end; ++q) {
    const Move m = Move(select_best(q, end) & MOVE_MASK);
    if (!make_legal_move<Us>(p, m, FULL_WINDOW_LOW, FULL_WINDOW_HIGH)) continue;
    const int v = pv_qs_child<Us>(p, alpha, beta, child_depth);
    unmake_search_move<Us>(p, m);
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_move = m;
        tt_store_lower(st.key, m, 1, v);
        if (v >= beta) return v;
        alpha = v;
      }
    }
  }

  if (best_move) tt_store_exact(st.key, best_move, 1, best);
  else tt_store_upper(st.key, 1, best);
  return best;
}

template int qsearch<WHITE>(Position&, int, int);
template int qsearch<BLACK>(Position&, int, int);
template int qsearch_in_check<WHITE>(Position&, int, int);
template int qsearch_in_check<BLACK>(Position&, int, int);
template int pv_qsearch<WHITE>(Position&, int, int, int);
template int pv_qsearch<BLACK>(Position&, int, int, int);
template int pv_qsearch_in_check<WHITE>(Position&, int, int, int);
template int pv_qsearch_in_check<BLACK>(Position&, int, int, int);

}  // namespace search
