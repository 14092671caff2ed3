// Null-window nodes with 8 half plies or more left, by expected outcome: a cut node
// (expected to fail high) and an all node (expected to fail low), each in a form for the
// side in check and one for the side not in check.  The kind is a template parameter: it
// picks the margins, the reductions, which stored bounds are trusted and what is stored.
#include "board/attacks.h"
#include "search/search_moves.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/node_support.h"
#include "search/parallel.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/search_options.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// The three null-window node kinds that share one body: the exclusion search behaves like
// an all node that leaves one move out and keeps its results under a key of its own.
enum NodeKind { CUT, ALL, EXCLUSION };

// The null-window routine of a kind for a side, chosen by depth, for a node whose side to
// move is not in check.
template <Color C, bool Cut> inline int node_of_kind(Position& p, int bound, int depth) {
  if (depth <= 1) return qsearch<C>(p, bound, 0);
  if (depth <= 7) return low_depth_search<C>(p, bound, depth);
  return Cut ? cut_search<C>(p, bound, depth) : all_search<C>(p, bound, depth);
}
template <Color C, bool Cut> inline int in_check_node_of_kind(Position& p, int bound, int depth) {
  if (depth <= 7) return low_depth_search_in_check<C>(p, bound, depth);
  return Cut ? cut_search_in_check<C>(p, bound, depth) : all_search_in_check<C>(p, bound, depth);
}

// Table probe of a null-window node.  Fills the hash move (also into the hash-move slot);
// returns true with the value when a stored bound settles the node.  A cut node distrusts
// lower bounds from all nodes and an all node upper bounds from cut nodes; not in check, a
// lower bound counts only with a move or where the side could have made a null move itself
// (a null-move cutoff stores no move).
template <Color Us, NodeKind K, bool InCheck>
inline bool probe_node(Position& p, uint64_t key, int bound, int depth, int& value, Move& hash_move) {
  const PositionState& st = *p.state;
  PositionState& hash_slot = *(p.state + 1);
  const bool may_null = st.eval_flags & NULL_MOVE_BIT<Us>;
  const uint32_t check = tt_check_of(key);
  TTSlot* bucket = tt_bucket(key);
  int hash_depth = -1;
  hash_move = 0;
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry t;
    if (!tt_match(bucket[i], check, t)) continue;
    if (t.move && t.lower_depth > hash_depth) {
      hash_move = t.move, hash_depth = t.lower_depth;
      hash_slot.move = hash_move;
    }
    if (t.lower_depth >= depth && t.lower_value >= bound && (K != CUT || !(t.flags & TT_ALL_LOWER)) &&
        (InCheck || may_null || t.move)) {
      tt_refresh_age(bucket[i]);
      return value = t.lower_value, true;
    }
    if (t.upper_depth >= depth && t.upper_value < bound && (K != ALL || !(t.flags & TT_CUT_UPPER))) {
      tt_refresh_age(bucket[i]);
      return value = t.upper_value, true;
    }
  }
  return false;
}

// The stores by node kind: bounds found where the node kind expected them are plain, the
// others carry their mark; the exclusion search stores plain bounds under its own key.
template <NodeKind K> inline void store_fail_high(uint64_t key, Move m, int depth, int v) {
  if constexpr (K == ALL) tt_store_all_lower(key, m, depth, v);
  else tt_store_lower(key, m, depth, v);
}
template <NodeKind K> inline void store_fail_low(uint64_t key, int depth, int v) {
  if constexpr (K == CUT) tt_store_cut_upper(key, depth, v);
  else tt_store_upper(key, depth, v);
}

// The exclusion search keeps its results apart from the normal ones: its key moves the
// kings onto the excluded move's squares, which no real position matches.
template <Color Us> inline uint64_t exclusion_key(uint64_t key, Move excluded) {
  return key ^ zobrist_piece[CODE<Us, KING>][move_from(excluded)] ^ zobrist_piece[CODE<~Us, KING>][move_to(excluded)];
}

template <Color Us, NodeKind K> int null_window_search(Position& p, int bound, int depth, Move excluded);

// What the move steps of a null-window node read of the node itself.
struct NodeFacts {
  int bound;
  int depth;
  int eval;
  int gain_margin;  // the slack of the positional-gain pruning
  Bitboard blockers;
  Move hash_move;
  int ext_singular;  // the hash move's singular extension
  Move previous;     // the move that led here, if it captured (a null move took nothing)
};

template <Color Us, NodeKind K>
inline NodeFacts node_facts(const Position& p, int bound, int depth, Move hash_move, int ext_singular) {
  const PositionState& st = *p.state;
  // The gain margin is only used below depth 20, where the power of two stays small.
  const int gain_margin = depth < 20 ? (K == EXCLUSION ? 6 : 1) * pow2(depth - 6) : 0;
  const Move previous = st.move && st.captured != 0 ? st.move : 0;
  return {bound, depth, st.eval, gain_margin, xray_blockers_of<Us>(st), hash_move, ext_singular, previous};
}

// The counters at the first move; first_count is 1 when only captures and checks are tried.
template <NodeKind K> inline NullWindowCounters first_counters(int bound, int first_count) {
  return {first_count, first_count + (K == CUT ? 4 : 1), bound + (K == EXCLUSION ? 30 : 35) + 2 * first_count};
}

// One move of a null-window node: pruning before the move, the move made,
// its extensions and its score.  Returns false for a move pruned (the counters advanced)
// or illegal; true with the score in v otherwise, the move taken back.  After a stop the
// score means nothing.
template <Color Us, NodeKind K>
inline bool try_move(Position& p, const NodeFacts& n, NullWindowCounters& c, ScoredMove w, bool from_quiets, int& v) {
  constexpr Color Them = ~Us;
  constexpr bool Cut = K == CUT;
  const int bound = n.bound, depth = n.depth, e = n.eval;
  const Move m = Move(w & MOVE_MASK);
  const Square from = move_from(m), to = move_to(m);
  const int piece = p.board[from];

  // Pruning before the move is made.
  if (bound > 0 && is_pointless_reversal(p, m)) {
    c.advance();
    return false;
  }
  if (c.count > 5 && from_quiets && !(w & 0xE000) && !(n.blockers & square_bit[from]) && depth < 20 &&
      max_gain[p.thread_index][piece][from * 64 + to] + n.gain_margin + e < c.threshold) {
    c.advance();
    return false;
  }
  if constexpr (!Cut) {
    if (depth < 20 && pow2(depth - 5) + e < bound + 125 && from_quiets && piece != CODE<Us, KING> &&
        !(n.blockers & square_bit[from]) && !(w & MARK_BIT) && !see_ok<Us>(p, m)) {
      c.advance();
      return false;
    }
  }

  // Make the move, and drop it when it leaves the king attacked.
  if (!make_legal_move<Us>(p, m, bound - 300, bound + 300)) return false;
  const PositionState& child = *p.state;

  // Extensions.
  int ext;
  if constexpr (Cut) {
    const bool is_hash = m == n.hash_move;
    int sum = passed_pawn_arrival<Us>(p, piece, to, is_hash ? 3 : 5) ? 1 : 0;
    if (is_hash && n.previous && to == move_to(n.previous)) ++sum;
    ext = std::max(is_hash ? n.ext_singular : 0, sum);
  } else {
    ext = passed_pawn_arrival<Us>(p, piece, to, 5) ? 1 : 0;
  }

  // The child's score.
  if (child.eval_exact) {
    v = -child.eval;
  } else if (gave_check<Us>(p)) {
    v = Cut ? -all_search_in_check<Them>(p, 1 - bound, depth + std::max(ext, 1) - 2)
            : -cut_search_in_check<Them>(p, 1 - bound, depth - 1);
  } else {
    if (c.count > (Cut ? 2 : 5) && depth < 20 && !child.captured &&
        pow2(depth - 5) - child.eval < bound + c.count - 15) {
      unmake_search_move<Us>(p, m);
      c.advance();
      return false;
    }
    bool done = false;
    if (from_quiets && (Cut ? ext == 0 : c.count >= 3)) {
      const int nd = Cut ? depth - bsr(c.lmr) - 6 : depth - bsr(c.lmr) + ext - 2;
      v = -node_of_kind<Them, !Cut>(p, 1 - bound, nd);
      done = v < bound;
    }
    if (!done) v = -node_of_kind<Them, !Cut>(p, 1 - bound, depth + ext - 2);
  }

  // Take the move back.
  unmake_search_move<Us>(p, m);
  return true;
}
template <Color Us, NodeKind K> int null_window_search_in_check(Position& p, int bound, int depth, Move excluded);

}  // namespace

template <Color Us> int cut_search(Position& p, int bound, int depth) {
  return null_window_search<Us, CUT>(p, bound, depth, 0);
}
template <Color Us> int all_search(Position& p, int bound, int depth) {
  return null_window_search<Us, ALL>(p, bound, depth, 0);
}
template <Color Us> int exclusion_search(Position& p, int bound, int depth, Move excluded) {
  return null_window_search<Us, EXCLUSION>(p, bound, depth, excluded);
}
template <Color Us> int cut_search_in_check(Position& p, int bound, int depth) {
  return null_window_search_in_check<Us, CUT>(p, bound, depth, 0);
}
template <Color Us> int all_search_in_check(Position& p, int bound, int depth) {
  return null_window_search_in_check<Us, ALL>(p, bound, depth, 0);
}
template <Color Us> int exclusion_search_in_check(Position& p, int bound, int depth, Move excluded) {
  return null_window_search_in_check<Us, EXCLUSION>(p, bound, depth, excluded);
}

template <Color Us, bool Cut>
bool split_null_window_move(Position& p, int bound, int depth, NullWindowCounters counters, ScoredMove w,
                            bool from_quiets, int& v) {
  constexpr NodeKind K = Cut ? CUT : ALL;
  // The hash move was the node's first move, searched before the split.
  return try_move<Us, K>(p, node_facts<Us, K>(p, bound, depth, 0, 0), counters, w, from_quiets, v);
}

namespace {

template <Color Us, NodeKind K> int null_window_search(Position& p, int bound, int depth, Move excluded) {
  constexpr Color Them = ~Us;
  constexpr bool Cut = K == CUT;
  // Entry.
  if (bound < -NODE_SCORE_LIMIT) return -NODE_SCORE_LIMIT;
  if (bound > NODE_SCORE_LIMIT) return NODE_SCORE_LIMIT;
  PositionState& st = *p.state;
  PositionState& hash_slot = *(p.state + 1);
  hash_slot.move = 0;
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  const int e = st.eval;
  if (at_ply_limit(p)) return e;

  const uint64_t key = K == EXCLUSION ? exclusion_key<Us>(st.key, excluded) : st.key;
  int value;
  Move hash_move;
  if (probe_node<Us, K, false>(p, key, bound, depth, value, hash_move)) return value;

  // Null move, confirmed by a search of the side itself at reduced depth.
  if (e >= bound && (st.eval_flags & NULL_MOVE_BIT<Us>)) {
    const int nd = null_move_depth(depth, e - bound);
    make_search_null(p);
    prefetch_table(p);
    const int v = -node_of_kind<Them, !Cut>(p, 1 - bound, nd);
    unmake_search_null(p);
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    if (v >= bound) {
      int w = v;
      if (K != EXCLUSION || nd - 2 > 7) {
        const uint8_t flags = st.eval_flags;
        st.eval_flags &= ~3;
        w = K == EXCLUSION ? exclusion_search<Us>(p, bound, nd - 2, excluded) : node_of_kind<Us, Cut>(p, bound, nd - 2);
        st.eval_flags = flags;
        if (p.stop.load(std::memory_order_relaxed)) return 0;
      }
      if (w >= bound) {
        if (!hash_move) store_fail_high<K>(key, 0, depth, w);
        return w;
      }
    }
  }

  int ext_singular = 0;
  if constexpr (Cut) {
    // Internal deepening: a shallower search of this node leaves its cutoff move
    // in the hash-move slot.
    if (!hash_move && depth >= 6) {
      const int v = depth - 4 <= 7 ? low_depth_search<Us>(p, bound, depth - 4) : cut_search<Us>(p, bound, depth - 4);
      if (p.stop.load(std::memory_order_relaxed)) return 0;
      if (v >= bound) hash_move = hash_slot.move;
    }
    // Singular extension: every other move fails well below the bound.
    if (depth >= 16 && hash_move && move_is_valid<Us>(p, hash_move)) {
      const int r = std::min(depth / 2, 12);
      if (exclusion_search<Us>(p, bound - depth, depth - r, hash_move) < bound - depth) {
        if (p.stop.load(std::memory_order_relaxed)) return 0;
        ext_singular = 4 * p.ply <= depth ? 2 : 1;
        if (exclusion_search<Us>(p, bound - 2 * depth, depth - r, hash_move) < bound - 2 * depth) {
          ++ext_singular;
          if (8 * p.ply <= depth) ++ext_singular;
        }
      }
      if (p.stop.load(std::memory_order_relaxed)) return 0;
    }
  }

  // Far below the bound only captures and checks are tried.
  MovePicker picker;
  init_picker(picker, PHASE_NORMAL, hash_move);
  picker.targets = all_of<Them>(p);
  int first_count = 0;
  if (depth < 20 && bound - e >= 48 * depth - (Cut ? 240 : 192)) {
    picker.phase = PHASE_CAPTURES_ONLY;
    first_count = 1;
    if (bound - e >= 48 * depth - 96) picker.targets &= ~p.piece_bb[CODE<Them, PAWN>];
  }

  // Counters.
  NullWindowCounters c = first_counters<K>(bound, first_count);
  const NodeFacts node = node_facts<Us, K>(p, bound, depth, hash_move, ext_singular);
  bool tried_split = false;
  for (;;) {
    // Offer the rest of the moves to idle threads.
    // idle_threads comes last: waiting threads change it all the time, and a read of it
    // after a change costs a cache miss.
    if (K != EXCLUSION && depth >= (Cut ? MIN_SPLIT_DEPTH_CUT : MIN_SPLIT_DEPTH_ALL) && !tried_split &&
        picker.phase >= PHASE_CAPTURES && picker.phase <= PHASE_QUIETS && c.count >= 1 &&
        idle_threads.load(std::memory_order_relaxed)) {
      tried_split = true;
      int result;
      const bool finished =
          split_node(p, {&picker, c}, depth, bound, bound, Cut ? SPLIT_CUT : SPLIT_ALL, result);
      if (!Cut && p.stop.load(std::memory_order_relaxed)) return 0;
      if (finished) return result;
    }
    const ScoredMove w = next_move<Us>(p, picker);
    if (!w) break;
    const Move m = Move(w & MOVE_MASK);
    if (K == EXCLUSION && m == excluded) continue;
    const Square to = move_to(m);
    const int piece = p.board[move_from(m)];
    const bool quiet = is_quiet(p, m);

    // Prune, make, extend and score the move.
    int v;
    if (!try_move<Us, K>(p, node, c, w, picker.phase == PHASE_QUIETS, v)) continue;
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    c.advance();

    // A cutoff rewards the quiet move; a quiet move that failed near the bound loses history.
    if (v >= bound) {
      if (quiet) {
        history_reward(p, piece, to, depth);
        update_killers(st, m);
      }
      store_fail_high<K>(key, m, depth, v);
      return v;
    }
    if (quiet && e > bound - 50) history_penalty(p, piece, to, depth);
  }

  // No move at all (only the full order starts counting at 0): stalemate.  The
  // exclusion search cannot tell, having left a move out.
  if (K != EXCLUSION && c.count == 0) return 0;
  store_fail_low<K>(key, depth, bound - 1);
  return bound - 1;
}

template <Color Us, NodeKind K> int null_window_search_in_check(Position& p, int bound, int depth, Move excluded) {
  constexpr Color Them = ~Us;
  constexpr bool Cut = K == CUT;
  if (bound < -NODE_SCORE_LIMIT) return -NODE_SCORE_LIMIT;
  if (bound > NODE_SCORE_LIMIT) return NODE_SCORE_LIMIT;
  PositionState& st = *p.state;
  PositionState& hash_slot = *(p.state + 1);
  hash_slot.move = 0;
  if (stopped_at_entry(p)) return 0;
  if (const auto score = score_at_entry(p)) return *score;
  if (at_ply_limit(p)) return st.eval;

  const uint64_t key = K == EXCLUSION ? exclusion_key<Us>(st.key, excluded) : st.key;
  int value;
  Move hash_move;
  if (probe_node<Us, K, true>(p, key, bound, depth, value, hash_move)) return value;

  // A hash move that is excluded or not playable here is forgotten; unless an evasion
  // scores better, the node is mated at this ply.
  if (hash_move && (hash_move == excluded || !move_is_valid<Us>(p, hash_move))) hash_move = 0;
  int best = p.ply - MATE;

  // Singular extension of the hash move.
  int ext_singular = 0;
  if constexpr (Cut) {
    if (depth >= 16 && hash_move) {
      const int r = std::min(depth / 2, 12);
      if (exclusion_search_in_check<Us>(p, bound - depth, depth - r, hash_move) < bound - depth) {
        if (p.stop.load(std::memory_order_relaxed)) return 0;
        ext_singular = 4 * p.ply <= depth ? 2 : 1;
        if (exclusion_search_in_check<Us>(p, bound - 2 * depth, depth - r, hash_move) < bound - 2 * depth) {
          ++ext_singular;
          if (8 * p.ply <= depth) ++ext_singular;
        }
      }
      if (p.stop.load(std::memory_order_relaxed)) return 0;
    }
  }

  // The hash move, then the ordered evasions.
  ScoredMove list[MAX_MOVES + 1];
  ScoredMove* moves = list + 1;
  ScoredMove* end = generate_evasions<Us>(p, moves, ~Bitboard(0));
  end = order_evasions<Us>(p, moves, end, hash_move);
  if (hash_move) *--moves = hash_move;

  int count = 0;
  for (ScoredMove* q = moves; q < end; ++q) {
    const Move m = Move(*q & MOVE_MASK);
    if (K == EXCLUSION && m == excluded) continue;
    // A pointless reversal scores a draw at best.
    if (bound > 0 && is_pointless_reversal(p, m)) {
      ++count;
      best = std::max(best, 0);
      continue;
    }
    if (!make_legal_move<Us>(p, m, bound - 300, bound + 300)) continue;

    // Late evasions are tried at reduced depth first; with much material on the
    // board the reductions are smaller.
    const PositionState& child = *p.state;
    const int ext = Cut && m == hash_move ? ext_singular : 0;
    const bool middlegame = phase_of(child) >= 18;
    int v;
    if (child.eval_exact) {
      v = -child.eval;
    } else if (gave_check<Us>(p)) {
      const int nd = Cut && ext > 0 ? depth + ext - 2 : depth - 1;
      v = -in_check_node_of_kind<Them, !Cut>(p, 1 - bound, nd);
    } else {
      bool done = false;
      if (count >= 1) {
        int nd;
        if constexpr (Cut) {
          const int w = depth > 8 ? bsr(unsigned(depth - 7)) : 0;
          nd = depth - w - std::min(count, 2) - 3 + (middlegame ? 1 : 0);
        } else {
          nd = depth - (middlegame ? 0 : 1) - std::min(count, 2) - 1;
        }
        v = -node_of_kind<Them, !Cut>(p, 1 - bound, nd);
        done = v < bound;
      }
      if (!done) {
        const int nd = Cut ? depth + ext - 2 + (ext == 0 && middlegame ? 1 : 0) : depth - 1 - (middlegame ? 0 : 1);
        v = -node_of_kind<Them, !Cut>(p, 1 - bound, nd);
      }
    }

    // Take the evasion back; a score that reaches the bound ends the node.
    unmake_search_move<Us>(p, m);
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    if (v >= bound) {
      store_fail_high<K>(key, m, std::max(depth, 1), v);
      return v;
    }
    ++count;
    best = std::max(best, v);
  }

  // Without a legal move the node is mated at this ply.  No history or killer
  // updates in check: an evasion says little about the same move elsewhere.
  store_fail_low<K>(key, std::max(depth, 1), best);
  return best;
}

}  // namespace

template int cut_search<WHITE>(Position&, int, int);
template int cut_search<BLACK>(Position&, int, int);
template int all_search<WHITE>(Position&, int, int);
template int all_search<BLACK>(Position&, int, int);
template int exclusion_search<WHITE>(Position&, int, int, Move);
template int exclusion_search<BLACK>(Position&, int, int, Move);
template int cut_search_in_check<WHITE>(Position&, int, int);
template int cut_search_in_check<BLACK>(Position&, int, int);
template int all_search_in_check<WHITE>(Position&, int, int);
template int all_search_in_check<BLACK>(Position&, int, int);
template int exclusion_search_in_check<WHITE>(Position&, int, int, Move);
template int exclusion_search_in_check<BLACK>(Position&, int, int, Move);
template bool split_null_window_move<WHITE, true>(Position&, int, int, NullWindowCounters, ScoredMove, bool, int&);
template bool split_null_window_move<WHITE, false>(Position&, int, int, NullWindowCounters, ScoredMove, bool, int&);
template bool split_null_window_move<BLACK, true>(Position&, int, int, NullWindowCounters, ScoredMove, bool, int&);
template bool split_null_window_move<BLACK, false>(Position&, int, int, NullWindowCounters, ScoredMove, bool, int&);

}  // namespace search
