// The root search: one iteration of the depth loop over root_moves.  It keeps best_move,
// root_score and best_move_depth current as soon as a move improves (a stop may come at any
// moment), reports each new best move, and leaves every move's score in its word so that
// the next iteration searches the best moves first.
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "search/hooks.h"
#include "search/node_support.h"
#include "search/search.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// Stable sort by the score half of the words, highest first; moves not searched in this
// iteration (key 0) end up last in their old order.
void sort_root_moves(int count) {
  for (int i = count - 2; i >= 0; --i) {
    const RootMove m = root_moves[i];
    int j = i;
    for (; j + 1 < count && (root_moves[j + 1].word >> 16) > (m.word >> 16); ++j) root_moves[j] = root_moves[j + 1];
    root_moves[j] = m;
  }
}

}  // namespace

template <Color Us, bool Analysis> int root_search(Position& p, int alpha, int beta, int depth) {
  constexpr Color Them = ~Us;
  // Step 1.
  if (info_depth_enabled) print_info_depth_hook(depth / 2);

  // Step 2. Drop the ordering keys; the order itself stays.
  int count = 0;
  for (; root_moves[count].word; ++count) root_moves[count].word &= MOVE_MASK;

  // Step 3.
  alpha = std::max(alpha, -MATE);
  beta = std::min(beta, MATE);
  const int start_alpha = alpha;
  int best = NO_SCORE;
  const uint64_t key = p.state->key;

  // Step 4.
  for (int j = 0; j < count; ++j) {
    const Move m = Move(root_moves[j].word);
    const Square to = move_to(m);
    const int piece = p.board[move_from(m)];
    make_move<Us>(p, m);
    prefetch_table(p);
    eval::evaluate(p, FULL_LOW, FULL_HIGH, m);
    const bool checks = gave_check<Us>(p);
    const int ext = p.state->captured || checks || passed_pawn_arrival<Us>(p, piece, to, 3) ? 1 : 0;
    const int nd = depth - 2 + ext;

    int v = alpha;
    if (best == NO_SCORE || depth <= 2) {
      v = -pv_search<Them>(p, -beta, -alpha, nd, checks);
    } else {
      // In analysis a deep move is first confirmed step by step at growing depth, so that
      // a move that only looks better at full depth is found sooner.
      bool confirmed = false;
      if constexpr (Analysis) {
        if (nd >= 16) {
          confirmed = true;
          for (int d = nd - 12; d <= nd; d += 4)
            if (-pv_search<Them>(p, -alpha - 1, -alpha, d, checks) <= alpha) {
              confirmed = false;
              break;
            }
        }
      }
      if (!confirmed) {
        const int r = null_window_test<Us>(p, alpha, nd, checks);
        if (r <= alpha) {
          v = alpha;
        } else {
          if constexpr (!Analysis) {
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

    // Step 6.
    unmake_move<Us>(p, m);
    if (p.stop.load(std::memory_order_relaxed)) return 0;

    // Step 7. The score half holds s + 32768, so unsigned comparison orders by score.
    const int s = v > alpha ? v : start_alpha;
    root_moves[j].word |= (uint32_t(s) << 16) + 0x80000000u;

    // Step 8.
    if (v > best) {
      best = v;
      if (v > alpha) {
        tt_store_lower(key, m, depth, v);
        best_move = m;
        root_score = v;
        best_move_depth = depth;
        if (v < beta) print_pv_info_hook(p, start_alpha, v, beta);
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

    // Steps 9-10.
    if (v > alpha) {
      alpha = v;
    } else if constexpr (!Analysis) {
      if (j == 0) {
        score_dropped = true;
        easy_move = false;
      }
    }
    if (v >= beta) break;
  }

  // Steps 5-7 of the iteration's end.
  sort_root_moves(count);
  best_move_depth = depth;
  if (!(Analysis && searchmoves_given)) {
    if (best <= start_alpha) tt_store_upper(key, depth, start_alpha);
    else if (best < beta) tt_store_exact(key, best_move, depth, best);
  }
  print_pv_info_hook(p, start_alpha, best, beta);
  return best;
}

template int root_search<WHITE, false>(Position&, int, int, int);
template int root_search<WHITE, true>(Position&, int, int, int);
template int root_search<BLACK, false>(Position&, int, int, int);
template int root_search<BLACK, true>(Position&, int, int, int);

}  // namespace search
