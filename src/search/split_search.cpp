// The move loops of a split point: each worker, on its own copy of the split node, takes
// the node's remaining moves one at a time from the shared picker and searches them the
// way the node's kind would.  Cut and all nodes hand every move out with the counters of
// their move loop, so that a worker prunes and reduces it as the node itself would have;
// PV nodes prune nothing.  The first move that reaches beta ends the split point for
// everyone; otherwise the last worker out stores the node's result.
#include "search/search_moves.h"
#include "eval/evaluate.h"
#include "search/node_support.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/split_point.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

inline bool stopped(const Position& p) { return p.stop.load(std::memory_order_relaxed); }

// Returns true when the worker left because its copy was stopped.
template <Color Us, SplitKind Kind>
bool split_move_loop(WorkSlot& copy, SplitPoint& sp) {
  constexpr Color Them = ~Us;
  Position& p = *copy.position;
  const PositionState& st = *p.state;
  const uint64_t key = st.key;
  const int depth = sp.depth, beta = sp.beta;
  for (;;) {
    if (stopped(p)) return true;
    ScoredMove w;
    int phase, alpha;
    NullWindowCounters counters;
    {
      std::lock_guard<std::mutex> hold(sp.lock);
      if (sp.cutoff.load(std::memory_order_relaxed)) return false;
      w = next_move<Us>(p, *sp.moves.picker);
      if (!w) {
        sp.moves.picker->phase = PHASE_EXHAUSTED;
        return false;
      }
      phase = sp.moves.picker->phase;
      alpha = sp.alpha;
      counters = sp.moves.counters;
      sp.moves.counters.advance();
    }
    const Move m = Move(w & MOVE_MASK);
    const Square to = move_to(m);
    const int piece = p.board[move_from(m)];
    const bool quiet = is_quiet(p, m);

    int v;
    bool full_window = false;
    if constexpr (Kind == SPLIT_PV) {
      if (!make_legal_move<Us>(p, m, FULL_WINDOW_LOW, FULL_WINDOW_HIGH)) continue;
      // Extensions as at a PV node; a null-window test first (against an alpha raised
      // meanwhile, if need be), the full window only for a move that beats alpha while the
      // split point still stands.
      const bool checks = gave_check<Us>(p);
      int ext = 0;
      if (passed_pawn_arrival<Us>(p, piece, to, 5))
        ext = 2;
      else if (p.state->captured || checks || passed_pawn_arrival<Us>(p, piece, to, 3))
        ext = 1;
      const int nd = depth + ext - 2;
      v = null_window_test_shared<Us>(p, sp, alpha, beta, nd, checks);
      if (v > alpha && alpha < beta && !sp.cutoff.load(std::memory_order_relaxed) && !stopped(p)) {
        v = -pv_search<Them>(p, -beta, -alpha, nd, checks);
        full_window = true;
      }
      unmake_search_move<Us>(p, m);
    } else {
      // As in the node's own loop: pruned and illegal moves are passed over.
      if (!split_null_window_move<Us, Kind == SPLIT_CUT>(p, beta, depth, counters, w,
                                                         phase == PHASE_QUIETS, v))
        continue;
    }
    if (stopped(p)) return true;

    if (full_window && v > alpha) {
      {
        std::lock_guard<std::mutex> hold(sp.lock);
        if (v > sp.alpha) {
          sp.alpha = v;
          sp.value = v;
          sp.best_move = m;
        }
      }
      tt_store_lower(key, m, depth, v);
    }
    if (v >= beta) {
      record_cutoff(copy, m, piece, quiet);
      return false;
    }
    // A PV move that raised alpha did not fail; the last worker rewards the best one.
    if (quiet && v <= alpha && st.eval > alpha - 50) history_penalty(p, piece, to, depth);
  }
}

template <Color Us>
bool split_move_loop(WorkSlot& copy, SplitPoint& sp) {
  switch (sp.kind) {
    case SPLIT_PV:
      return split_move_loop<Us, SPLIT_PV>(copy, sp);
    case SPLIT_ALL:
      return split_move_loop<Us, SPLIT_ALL>(copy, sp);
    case SPLIT_CUT:
      return split_move_loop<Us, SPLIT_CUT>(copy, sp);
    case SPLIT_ROOT:
      return root_split_loop<Us, false>(copy, sp);
    default:
      return root_split_loop<Us, true>(copy, sp);
  }
}

}  // namespace

void search_at_split(WorkSlot& copy) {
  Position& p = *copy.position;
  SplitPoint& sp = *copy.split_point;
  {
    std::lock_guard<std::mutex> hold(sp.lock);
    ++sp.workers;
  }
  const bool left_stopped =
      p.white_to_move ? split_move_loop<WHITE>(copy, sp) : split_move_loop<BLACK>(copy, sp);

  bool store;
  int value;
  Move best;
  {
    std::lock_guard<std::mutex> hold(sp.lock);
    // Stopped by a cutoff here, the copy left nothing undone that matters; stopped from
    // above, it did.
    if (left_stopped && !sp.cutoff.load(std::memory_order_relaxed)) sp.aborted = true;
    store = --sp.workers == 0 && !sp.cutoff.load(std::memory_order_relaxed) && !sp.aborted &&
            !stopped(p);
    value = sp.value;
    best = sp.best_move;
  }
  if (!store) return;
  const uint64_t key = p.state->key;
  switch (sp.kind) {
    case SPLIT_ALL:
      tt_store_upper(key, sp.depth, value);
      break;
    case SPLIT_CUT:
      tt_store_cut_upper(key, sp.depth, value);
      break;
    case SPLIT_ROOT:
    case SPLIT_ROOT_ANALYSIS:
      break;  // the root's iteration end stores its result
    case SPLIT_PV:
      if (!best) {
        tt_store_upper(key, sp.depth, value);
        break;
      }
      tt_store_exact(key, best, sp.depth, value);
      if (is_quiet(p, best)) history_reward(p, p.board[move_from(best)], move_to(best), sp.depth);
      break;
  }
}

void record_cutoff(WorkSlot& copy, Move m, int piece, bool quiet) {
  Position& p = *copy.position;
  SplitPoint& sp = *copy.split_point;
  {
    std::lock_guard<std::mutex> hold(sp.lock);
    if (sp.cutoff.load(std::memory_order_relaxed) || stopped(p)) return;
    sp.cutoff.store(true, std::memory_order_relaxed);
    sp.value = sp.beta;
    sp.cutoff_move = m;
  }
  if (quiet) history_reward(p, piece, move_to(m), sp.depth);
  if (sp.kind == SPLIT_ALL)
    tt_store_all_lower(p.state->key, m, sp.depth, sp.beta);
  else
    tt_store_lower(p.state->key, m, sp.depth, sp.beta);

  // The other threads' copies at this split point, and whatever they split below, are
  // searching moves that no longer matter.
  std::lock_guard<std::mutex> hold(search_lock());
  WorkSlot& parent = *copy.parent;
  if (stopped(p)) return;
  for (int j = 0; j < board::MAX_THREADS; ++j)
    if (j != copy.owner && parent.children[j]) stop_position(*parent.children[j]);
}

}  // namespace search
