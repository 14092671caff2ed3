// The root search: one iteration of the depth loop over root_moves.  It keeps best_move,
// root_score and best_move_depth current as soon as a move improves (a stop may come at any
// moment), reports each new best move, and leaves every move's score in its word so that
// the next iteration searches the best moves first.
//
// Once the first move has its score, the others may be shared among the search threads at
// a root split point: every worker runs the same steps for the moves it takes, and the
// steps that follow a searched move run under the split point's lock, so that only one
// thread at a time can find a new best move.  Its report is written after the lock is
// released, and only while no newer best move has been found.
#include <atomic>
#include <mutex>

#include "search/search_moves.h"
#include "eval/evaluate.h"
#include "search/hooks.h"
#include "search/node_support.h"
#include "search/parallel.h"
#include "search/principal_variation.h"
#include "search/search.h"
#include "search/split_point.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// Stable sort of the entries from `first` on by the score half of the words, highest first;
// moves not searched in this pass (key 0) end up last in their old order.
void sort_root_moves(int first, int count) {
  for (int i = count - 2; i >= first; --i) {
    const RootMove m = root_moves[i];
    int j = i;
    for (; j + 1 < count && (root_moves[j + 1].word >> 16) > (m.word >> 16); ++j) root_moves[j] = root_moves[j + 1];
    root_moves[j] = m;
  }
}

// One root move: made, searched and taken back.  The first move of a pass
// (and every move of the shallowest iteration) gets the full window at once; the others
// must first beat alpha in a null-window test.  A move that fails low scores alpha.  A move
// taken from a root split point (shared) is tested against the alpha the other workers
// have raised meanwhile, before it is confirmed.
template <Color Us, bool Analysis>
int search_root_move(Position& p, Move m, int alpha, int beta, int depth, bool first,
                     bool main_line, SplitPoint* shared) {
  constexpr Color Them = ~Us;
  const Square to = move_to(m);
  const int piece = p.board[move_from(m)];
  make_search_move<Us>(p, m);
  prefetch_table(p);
  evaluate_node(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, m);
  const bool checks = gave_check<Us>(p);
  const int ext = p.state->captured || checks || passed_pawn_arrival<Us>(p, piece, to, 3) ? 1 : 0;
  const int nd = depth - 2 + ext;

  int v = alpha;
  if (first || depth <= 2) {
    v = -pv_search<Them>(p, -beta, -alpha, nd, checks);
  } else {
    // In analysis a deep move is first confirmed step by step at growing depth, so that
    // a move that only looks better at full depth is found sooner.
    bool confirmed = false;
    if constexpr (Analysis) {
      if (shared) alpha = std::max(alpha, shared_alpha(*shared));
      if (nd >= 16 && alpha < beta) {
        confirmed = true;
        for (int d = nd - 12; d <= nd; d += 4)
          if (-pv_search<Them>(p, -alpha - 1, -alpha, d, checks) <= alpha) {
            confirmed = false;
            break;
          }
      }
    }
    if (!confirmed) {
      // alpha reaches beta only when another worker's move did, ending the split point.
      const int r = alpha >= beta ? alpha
                    : shared      ? null_window_test_shared<Us>(p, *shared, alpha, beta, nd, checks)
                                  : null_window_test<Us>(p, alpha, nd, checks);
      if (r <= alpha || alpha >= beta) {
        v = alpha;
      } else {
        if (!Analysis && main_line) {
          best_move_changing = true;
          easy_move = false;
        }
        confirmed = -pv_search<Them>(p, -alpha - 1, -alpha, nd, checks) > alpha;
        if (!confirmed) v = alpha;
      }
    }
    if (confirmed) {
      v = -pv_search<Them>(p, -beta, -alpha, nd, checks);
      if (v <= alpha) v = alpha;
    }
  }

  // Take the move back.
  unmake_search_move<Us>(p, m);
  return v;
}

// Where a pass over the root moves stands: the line it searches (0 for the first; the
// moves before that entry of root_moves are the earlier lines, left out), the window it
// began with, alpha as raised so far, and the best score.
struct RootWindow {
  int line;
  int start_alpha;
  int alpha;
  int beta;
  int best;
};

// A new best move of a line, when the search has several: the line's record, with its
// variation taken from the tables now, before the other moves' searches overwrite them.
void record_line(Position& p, const RootWindow& w, Move m, int v, int depth) {
  PvLine& line = pv_lines[w.line];
  line.move = m;
  line.score = v;
  line.alpha = w.start_alpha;
  line.beta = w.beta;
  line.depth = depth;
  line.seldepth = deepest_ply_reached(p);
  line.length = principal_variation(p, m, line.moves);
}

// The line a new best move owes the controller, written once no lock of the search is held.
struct PendingReport {
  Move move = 0;  // 0: nothing to write
  int depth, alpha, score, beta;
  uint64_t sequence;
};

// Reports are numbered as their best moves are found (under the root split point's lock, or
// by thread 0 alone); one that finds a later number taken stays unwritten, since the later
// report, which follows it, supersedes it.
std::atomic<uint64_t> report_sequence{0};
std::mutex report_lock;

PendingReport due_report(Move m, int depth, int alpha, int score, int beta) {
  return {m, depth, alpha, score, beta, report_sequence.fetch_add(1, std::memory_order_relaxed) + 1};
}

void write_report(Position& p, const PendingReport& r) {
  if (!r.move) return;
  std::lock_guard<std::mutex> hold(report_lock);
  if (r.sequence != report_sequence.load(std::memory_order_relaxed)) return;
  print_pv_info_hook(p, r.move, r.depth, r.alpha, r.score, r.beta);
}

// The result of root move j, searched with the current alpha (v is alpha when it failed
// low): its score word, and for a new best move the globals, the table and the report it
// owes.  Only the first line is the root's own result; a later line keeps to its record.
template <bool Analysis>
PendingReport record_root_move(Position& p, RootWindow& w, int j, Move m, int v, int depth) {
  PendingReport report;
  // The score half holds s + 32768, so unsigned comparison orders by score.
  const int s = v > w.alpha ? v : w.start_alpha;
  root_moves[j].word |= (uint32_t(s) << 16) + 0x80000000u;

  // A new best move: the globals, the table, the report and the time-check flags.
  const bool main_line = w.line == 0;
  if (v > w.best) {
    w.best = v;
    if (v > w.alpha) {
      if (multipv_lines > 1) record_line(p, w, m, v, depth);
      if (main_line) {
        tt_store_lower(p.state->key, m, depth, v);
        best_move = m;
        root_score = v;
        best_move_depth = depth;
        if (v < w.beta && multipv_lines == 1) report = due_report(m, depth, w.start_alpha, v, w.beta);
        if constexpr (!Analysis) {
          if (v < previous_iteration_score - 25) {
            score_dropped = true;
            easy_move = false;
          } else {
            score_dropped = false;
          }
        }
      }
    }
  }

  // Alpha rises with the score; a first move that failed low marks the score as dropped
  // (and the best move as no longer easy).
  if (v > w.alpha) {
    w.alpha = v;
  } else if (!Analysis && main_line && j == 0) {
    score_dropped = true;
    easy_move = false;
  }
  return report;
}

}  // namespace

template <Color Us, bool Analysis>
int root_search(Position& p, int alpha, int beta, int depth, int line) {
  const bool main_line = line == 0;
  // The "info depth" line, once the first PV or time line has been written.
  if (main_line && info_depth_enabled) print_info_depth_hook(depth / 2);

  // Drop the ordering keys of the moves this pass searches; the order itself stays.
  int count = line;
  for (; root_moves[count].word; ++count) root_moves[count].word &= MOVE_MASK;

  // The window, clamped to the mate range.
  alpha = std::max(alpha, -MATE);
  beta = std::min(beta, MATE);
  RootWindow w{line, alpha, alpha, beta, NO_SCORE};
  const uint64_t key = p.state->key;

  // The move loop; the moves after the first may be shared with idle threads.
  bool tried_split = false;
  for (int j = line; j < count; ++j) {
    // The moves after the first may go to the other threads.  idle_threads comes last, as
    // in the nodes' split tests.
    if (j > line && depth >= MIN_SPLIT_DEPTH_PV && !tried_split &&
        idle_threads.load(std::memory_order_relaxed)) {
      tried_split = true;
      SplitMoves moves;
      moves.next_root_move = j;
      moves.root_start_alpha = w.start_alpha;
      moves.root_line = line;
      int result;
      if (split_node(p, moves, depth, w.beta, w.alpha, Analysis ? SPLIT_ROOT_ANALYSIS : SPLIT_ROOT, result)) {
        if (p.stop.load(std::memory_order_relaxed)) return 0;
        w.best = std::max(w.best, result);
        break;
      }
    }
    const Move m = Move(root_moves[j].word);
    root_move_started_hook(p, m, j + 1);
    const int v = search_root_move<Us, Analysis>(p, m, w.alpha, w.beta, depth, w.best == NO_SCORE,
                                                 main_line, nullptr);
    if (p.stop.load(std::memory_order_relaxed)) return 0;
    write_report(p, record_root_move<Analysis>(p, w, j, m, v, depth));
    if (v >= w.beta) break;
  }

  // The iteration's end: the moves sorted by score, the table entry of the root, the report.
  const int best = w.best;
  sort_root_moves(line, count);
  if (main_line) {
    best_move_depth = depth;
    if (!(Analysis && searchmoves_given)) {
      if (best <= w.start_alpha)
        tt_store_upper(key, depth, w.start_alpha);
      else if (best < beta)
        tt_store_exact(key, best_move, depth, best);
    }
    if (multipv_lines == 1) write_report(p, due_report(best_move, depth, w.start_alpha, best, beta));
  }
  return best;
}

template <Color Us, bool Analysis> bool root_split_loop(WorkSlot& copy, SplitPoint& sp) {
  Position& p = *copy.position;
  const auto stopped = [&p] { return p.stop.load(std::memory_order_relaxed); };
  for (;;) {
    if (stopped()) return true;
    int j, alpha;
    {
      std::lock_guard<std::mutex> hold(sp.lock);
      if (sp.cutoff.load(std::memory_order_relaxed)) return false;
      j = sp.moves.next_root_move;
      if (!root_moves[j].word) return false;
      ++sp.moves.next_root_move;
      alpha = sp.alpha;
    }
    // The word's score half is still clear: only the taker of a move writes its word.
    const Move m = Move(root_moves[j].word);
    root_move_started_hook(p, m, j + 1);
    const int line = sp.moves.root_line;
    int v = search_root_move<Us, Analysis>(p, m, alpha, sp.beta, sp.depth, false, line == 0, &sp);
    if (stopped()) return true;
    PendingReport report;
    {
      std::lock_guard<std::mutex> hold(sp.lock);
      // Another worker's move reached beta and the split point is ending: this move no
      // longer counts.  Lifted to that alpha it would pass for a second move reaching beta,
      // and could be stored as the root's cutoff move.
      if (sp.alpha >= sp.beta) return false;
      // Beating the alpha it was searched with but not one raised meanwhile by another
      // worker, the move fails low as it would have against the raised alpha.
      if (v <= sp.alpha) v = sp.alpha;
      RootWindow w{line, sp.moves.root_start_alpha, sp.alpha, sp.beta, sp.value};
      report = record_root_move<Analysis>(p, w, j, m, v, sp.depth);
      sp.alpha = w.alpha;
      sp.value = w.best;
    }
    write_report(p, report);
    if (v >= sp.beta) {
      record_cutoff(copy, m, p.board[move_from(m)], false);
      return false;
    }
  }
}

template int root_search<WHITE, false>(Position&, int, int, int, int);
template int root_search<WHITE, true>(Position&, int, int, int, int);
template int root_search<BLACK, false>(Position&, int, int, int, int);
template int root_search<BLACK, true>(Position&, int, int, int, int);

template bool root_split_loop<WHITE, false>(WorkSlot&, SplitPoint&);
template bool root_split_loop<WHITE, true>(WorkSlot&, SplitPoint&);
template bool root_split_loop<BLACK, false>(WorkSlot&, SplitPoint&);
template bool root_split_loop<BLACK, true>(WorkSlot&, SplitPoint&);

}  // namespace search
