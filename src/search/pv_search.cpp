// The PV-node search: nodes of the principal variation, searched with the full window.  The
// first move (the hash move) gets the full window at once; every other move is first
// tested with a null window by the cut or low-depth search and searched again with the
// full window only when it beats alpha.  Exact results go to the table (and pv_table), from
// which the principal variation is read back.
#include "board/attacks.h"
#include "board/legal_moves.h"
#include "search/search_moves.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "search/node_support.h"
#include "search/parallel.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/search_options.h"
#include "search/tt.h"

namespace search {

using namespace board;

template <Color Us> int pv_search(Position& p, int alpha, int beta, int depth, bool in_check) {
  constexpr Color Them = ~Us;
  // Entry.
  if (beta < -MATE) return -MATE;
  if (alpha > MATE) return MATE;
  if (depth <= 1) return in_check ? pv_qsearch_in_check<Us>(p, alpha, beta, 1) : pv_qsearch<Us>(p, alpha, beta, 1);
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  PositionState& st = *p.state;
  PositionState& hash_slot = *(p.state + 1);
  if (at_ply_limit(p)) return st.eval;

  // Table: only an exact entry deep enough ends the node (never in analysis,
  // where the whole line is wanted).
  hash_slot.move = 0;
  Move hash_move = 0;
  int stored_depth = 0;
  {
    const uint32_t check = tt_check_of(st.key);
    TTSlot* bucket = tt_bucket(st.key);
    int hash_depth = -1;
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
      TTEntry t;
      if (!tt_match(bucket[i], check, t)) continue;
      if (t.move && t.lower_depth > hash_depth) {
        hash_move = t.move, hash_depth = t.lower_depth;
        hash_slot.move = hash_move;
      }
      const int entry_depth = std::max(t.upper_depth, t.lower_depth);
      stored_depth = std::max(stored_depth, entry_depth);
      if ((t.flags & TT_EXACT) && entry_depth >= depth) {
        tt_refresh_age(bucket[i]);
        if (!analysis_mode) return t.upper_depth >= t.lower_depth ? t.upper_value : t.lower_value;
      }
    }
  }

  // A node without a legal move (mated or stalemated) gets no internal deepening: every
  // deepening search of it would find no move either and deepen twice again, so that a mate
  // one move below the root of a deep iteration cost millions of searches making no move.
  const bool deepens = (!hash_move && depth >= 6) || (depth >= 10 && depth > stored_depth + 8);
  if (deepens && !has_legal_move(p)) return in_check ? p.ply - MATE : 0;

  // Internal deepening with a slightly wider window, for a hash move or for one
  // found much shallower than this node.
  const int low = alpha - depth, high = beta + depth;
  if (!hash_move && depth >= 6) {
    bool deeper = true;
    if (depth >= 10) {
      const int v = pv_search<Us>(p, low, high, depth - 8, in_check);
      if (p.stop.load(std::memory_order_relaxed)) return 0;
      if (v > low) hash_move = hash_slot.move;
      else deeper = false;
    }
    if (deeper) {
      const int v = pv_search<Us>(p, low, high, depth - 4, in_check);
      if (p.stop.load(std::memory_order_relaxed)) return 0;
      if (v > low) hash_move = hash_slot.move;
    }
  } else if (depth >= 10 && depth > stored_depth + 8) {
    const int v = pv_search<Us>(p, low, high, depth - 8, in_check);
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    if (v > low) {
      const Move remembered = hash_slot.move;
      const int w = pv_search<Us>(p, low, high, depth - 4, in_check);
      if (p.stop.load(std::memory_order_relaxed)) return 0;
      hash_move = w > low ? hash_slot.move : remembered;
    }
  }

  // Move order: the staged picker, or in check the whole evasion list sorted.
  MovePicker picker;
  ScoredMove evasions[MAX_MOVES];
  ScoredMove* next_evasion = evasions;
  int ext_singular = 0;
  if (in_check) {
    ScoredMove* end = generate_evasions<Us>(p, evasions, ~Bitboard(0));
    const auto n = end - evasions;
    ext_singular = n == 1 ? 2 : n == 2 ? 1 : 0;
    const uint16_t* hist = history[p.thread_index][0];
    for (ScoredMove* q = evasions; q < end; ++q) {
      const Move m = Move(*q & MOVE_MASK);
      const Square to = move_to(m);
      if (m == hash_move) *q = (*q & 0xFFFF) | HASH_MOVE_KEY;
      else if (p.board[to] != EMPTY || is_en_passant(m)) continue;
      else if (m == st.killer1) *q |= 0x7FFF8000u;
      else if (m == st.killer2) *q |= 0x7FFF0000u;
      else *q |= uint32_t(hist[p.board[move_from(m)] * 64 + to]) << 15;
    }
    sort_descending(evasions, end);
  } else {
    init_picker(picker, PHASE_NORMAL, hash_move);
  }

  // Singular extension: the hash move is searched a little shallower, and every
  // other move must fail clearly below its score.
  if (depth >= 16 && hash_move && ext_singular < 2 && move_is_valid<Us>(p, hash_move)) {
    make_search_move<Us>(p, hash_move);
    prefetch_table(p);
    evaluate_node(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, hash_move);
    if (!own_king_attacked<Us>(p)) {
      const int t = -pv_search<Them>(p, -beta, -alpha, depth - 10, gave_check<Us>(p));
      unmake_search_move<Us>(p, hash_move);
      if (p.stop.load(std::memory_order_relaxed)) return 0;
      const int r = std::min(depth / 2, 12);
      const int v = t - depth / 2;
      auto excluded_search = [&](int bound) {
        return in_check ? exclusion_search_in_check<Us>(p, bound, depth - r, hash_move)
                        : exclusion_search<Us>(p, bound, depth - r, hash_move);
      };
      if (excluded_search(v) < v) {
        if (p.stop.load(std::memory_order_relaxed)) return 0;
        ext_singular = 1;
        if (excluded_search(t - depth) < t - depth) ext_singular = 2;
      }
      if (p.stop.load(std::memory_order_relaxed)) return 0;
    } else {
      unmake_search_move<Us>(p, hash_move);
    }
  }

  // The move loop.
  int best = NO_SCORE;
  Move best_move = 0;
  bool tried_split = false;
  bool split_finished = false;
  for (;;) {
    // idle_threads comes last: waiting threads change it all the time, and a read of it
    // after a change costs a cache miss.
    if (!in_check && depth >= MIN_SPLIT_DEPTH_PV && !tried_split && best != NO_SCORE &&
        idle_threads.load(std::memory_order_relaxed)) {
      tried_split = true;
      int result;
      const bool finished = split_node(p, {&picker}, depth, beta, alpha, SPLIT_PV, result);
      if (p.stop.load(std::memory_order_relaxed)) return 0;
      if (finished) {
        if (result > alpha || !best_move) return result;
        best = result;
        split_finished = true;
        break;
      }
    }
    Move m;
    if (in_check) {
      if (!*next_evasion) break;
      m = Move(*next_evasion++ & MOVE_MASK);
    } else {
      const ScoredMove w = next_move<Us>(p, picker);
      if (!w) break;
      m = Move(w & MOVE_MASK);
    }
    const Square from = move_from(m), to = move_to(m);
    const int piece = p.board[from];

    if (alpha > 0 && is_pointless_reversal(p, m)) {
      best = std::max(best, 0);
      continue;
    }

    const bool quiet = is_quiet(p, m);
    if (!make_legal_move<Us>(p, m, FULL_WINDOW_LOW, FULL_WINDOW_HIGH)) continue;
    const PositionState& child = *p.state;
    const bool checks = gave_check<Us>(p);

    // Extensions: a passed pawn near promotion, captures, checks, evasions with much
    // material on the board, and the singular hash move.
    int ext;
    if (passed_pawn_arrival<Us>(p, piece, to, 5)) ext = 2;
    else if (child.captured || checks || (in_check && phase_of(child) >= 18) || passed_pawn_arrival<Us>(p, piece, to, 3))
      ext = 1;
    else ext = 0;
    if (m == hash_move) ext = std::max(ext, ext_singular);
    const int nd = depth + ext - 2;

    int v;
    if (child.eval_exact) {
      v = -child.eval;
    } else if (m == hash_move || nd <= 1) {
      v = -pv_search<Them>(p, -beta, -alpha, nd, checks);
    } else {
      v = null_window_test<Us>(p, alpha, nd, checks);
      if (v > alpha) v = -pv_search<Them>(p, -beta, -alpha, nd, checks);
    }
    unmake_search_move<Us>(p, m);
    if (p.stop.load(std::memory_order_relaxed)) return 0;

    if (v <= alpha && quiet && st.eval > alpha - 50) history_penalty(p, piece, to, depth);
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        best_move = m;
        tt_store_lower(st.key, m, depth, v);
        if (v >= beta) {
          if (quiet) {
            history_reward(p, piece, to, depth);
            update_killers(st, m);
          }
          return v;
        }
      }
    }
  }

  // The best move is left in the hash-move slot for an internal deepening above.
  hash_slot.move = best_move;
  if (!split_finished && best == NO_SCORE) return in_check ? p.ply - MATE : 0;

  // The result: an upper bound when no move raised alpha; otherwise exact, and a quiet best
  // move earns history and a killer slot.
  if (!best_move) {
    tt_store_upper(st.key, depth, best);
    return best;
  }
  if (is_quiet(p, best_move)) {
    history_reward(p, p.board[move_from(best_move)], move_to(best_move), depth);
    update_killers(st, best_move);
  }
  tt_store_exact(st.key, best_move, depth, best);
  return best;
}

template int pv_search<WHITE>(Position&, int, int, int, bool);
template int pv_search<BLACK>(Position&, int, int, int, bool);

}  // namespace search
