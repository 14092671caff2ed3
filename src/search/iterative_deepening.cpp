// The depth loop: builds and filters the root move list, may play the move the table
// already knows (timed searches only), then searches the root at depths 2, 4, ..., 250 half
// plies, with an aspiration window around the last score from depth 14 on.  It returns when
// the search's limits say so after an iteration (or between the lines of one), or as soon
// as the root finds its record stopped (search_control.h).
#include "board/attacks.h"
#include "board/legal_moves.h"
#include "search/search_moves.h"
#include "board/movegen.h"
#include "board/root_order.h"
#include "eval/evaluate.h"
#include "search/hooks.h"
#include "search/node_support.h"
#include "search/parallel.h"
#include "search/search.h"
#include "search/search_control.h"
#include "search/strength.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

constexpr int MAX_DEPTH = 250;
// Deepest line the nodes may reach; also bounded by the room left in the state stack and
// the key history (ply counts in a byte).
constexpr int PLY_CAP = 240;

// Drops the root moves that throw away a TripleBase result.  value[i] is the result of
// move i for the side to move (known[i] false when the probe failed).  The class starts as
// the root's own result and improves when some move turns out better than the root probe
// said; moves below the final class are dropped, unprobed moves are kept.
int filter_by_tablebase(int count, int root_value, const int* value, const bool* known) {
  enum { LOSS, DRAW, WIN };
  int cls = root_value > 0 ? WIN : root_value == 0 ? DRAW : LOSS;
  bool keep[MAX_ROOT_MOVES];
  for (int i = 0; i < count; ++i) {
    keep[i] = true;
    if (!known[i]) continue;
    const int v = value[i];
    if (cls == WIN) {
      keep[i] = v > 0;
    } else if (cls == DRAW) {
      keep[i] = v >= 0;
      if (v > 0) cls = WIN;
    } else {
      if (v > 0) cls = WIN;
      else if (v == 0) cls = DRAW;
    }
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (!keep[i]) continue;
    if (known[i] && ((cls == WIN && value[i] <= 0) || (cls == DRAW && value[i] < 0))) continue;
    root_moves[kept++] = root_moves[i];
  }
  root_moves[kept].word = 0;
  return kept;
}

// Whole-word sort, descending, unsigned, stable (insertion from the end).
void sort_root_words(int count) {
  for (int i = count - 2; i >= 0; --i) {
    const RootMove m = root_moves[i];
    int j = i;
    for (; j + 1 < count && root_moves[j + 1].word > m.word; ++j) root_moves[j] = root_moves[j + 1];
    root_moves[j] = m;
  }
}

// A stopped root leaves the depth loop before the result of its abandoned pass (a zero) can
// move the window or the score.
bool stopped(const Position& p) { return p.stop.load(std::memory_order_relaxed); }

int deepest_allowed_ply(const Position& p) {
  const int64_t state_room = STATE_STACK_SIZE - 3 - (p.state - p.state_stack);
  const int64_t key_room = KEY_HISTORY_SIZE - 2 - p.key_count;
  return int(std::max<int64_t>(1, std::min<int64_t>({PLY_CAP, state_room, key_room})));
}

// One line of an iteration: the root searched from entry `line` of root_moves on, with the
// full window at low depths and near mates, else with an aspiration window around the
// line's score of the last iteration, widened on the failing side by a growing step (8, 12,
// 18, 27, 40, ...) until the score falls inside.  Every line is searched as exactly as the
// first, so that each tells its score from the one before it.  False when the search was
// stopped meanwhile.
template <Color Us, bool Analysis>
bool search_line(Position& p, int line, int depth) {
  const bool main_line = line == 0;
  const int last = main_line ? int(root_score) : finished_lines[line].score;
  if (depth < 14 || last < -MATE_BOUND || last > MATE_BOUND ||
      (!main_line && !finished_lines[line].move)) {
    root_search<Us, Analysis>(p, -MATE, MATE, depth, line);
    return !stopped(p);
  }
  int delta = 8;
  int alpha = last - 8, beta = last + 8;
  if (alpha < -MATE_BOUND) alpha = -MATE;
  if (beta > MATE_BOUND) beta = MATE;
  for (;;) {
    const int v = root_search<Us, Analysis>(p, alpha, beta, depth, line);
    if (stopped(p)) return false;
    if (alpha < v && v < beta) return true;
    // The first line's score stands at the bound reached until the search finds better.
    if (v >= beta) {
      if (main_line) root_score = beta;
      beta += delta;
    }
    if (v <= alpha) {
      if (main_line) root_score = alpha;
      alpha -= delta;
    }
    delta += delta / 2;
  }
}

// After the search of a later line: the first `lines` lines in order of their scores
// (stable), root_moves in the same order.  A later line that came out better than an
// earlier one (the search is not exact) moves up, to the first place too: the best move is
// the first line's, and the time rules see a change of the best move as the first line's
// search would have made it.
template <bool Analysis> void order_lines(int lines) {
  std::stable_sort(pv_lines, pv_lines + lines,
                   [](const PvLine& a, const PvLine& b) { return a.score > b.score; });
  for (int i = 0; i < lines; ++i)
    root_moves[i].word = pv_lines[i].move | ((uint32_t(pv_lines[i].score) << 16) + 0x80000000u);
  if (pv_lines[0].move != best_move) {
    best_move = pv_lines[0].move;
    root_score = pv_lines[0].score;
    best_move_depth = pv_lines[0].depth;
    if constexpr (!Analysis) {
      best_move_changing = true;
      easy_move = false;
    }
  }
}

}  // namespace

template <Color Us, bool Analysis> void iterative_deepening(Position& p) {
  PositionState& st = *p.state;
  max_search_ply = deepest_allowed_ply(p);
  multipv_lines = 1;

  // Evaluate the root (which fills its attack information).
  eval::evaluate(p, FULL_WINDOW_LOW, FULL_WINDOW_HIGH, 0);
  const bool in_check = king_checkers_of<Us>(st) != 0;

  // What the table knows about the root.
  Move deepest_move = 0, exact_move = 0;
  int deepest_depth = 0, exact_depth = 0, exact_value = 0;
  {
    const uint32_t check = tt_check_of(st.key);
    const TTSlot* bucket = tt_bucket(st.key);
    for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
      TTEntry t;
      if (!tt_match(bucket[i], check, t)) continue;
      if (t.move && t.lower_depth > deepest_depth) deepest_move = t.move, deepest_depth = t.lower_depth;
      if (t.flags & TT_EXACT) exact_move = t.move, exact_depth = t.lower_depth, exact_value = t.upper_value;
    }
  }

  // The instant move: the previous search went deep, its exact result for this
  // position agrees with the deepest move, and no other move comes near it.  Never twice
  // in a row, so that the engine does not live on old results; and not with several lines,
  // which a front end asks for to see them.
  if constexpr (!Analysis) {
    if (multipv_option == 1 && !current_limits().level.limited && exact_move && exact_move == deepest_move &&
        exact_depth >= previous_search_depth - 6 && !ponder_option && hash_shortcut_armed &&
        previous_search_depth >= 18 && move_is_valid<Us>(p, exact_move) &&
        exact_value > -MATE_BOUND && exact_value < MATE_BOUND &&
        allowed_by_tablebases(exact_move)) {
      root_score = exact_value;
      best_move = exact_move;
      best_move_depth = exact_depth;
      hash_shortcut_armed = false;
      const int bound = exact_value - 50;
      const int depth = previous_search_depth - 6;
      const int v = in_check ? exclusion_search_in_check<Us>(p, bound, depth, exact_move)
                             : exclusion_search<Us>(p, bound, depth, exact_move);
      if (v < bound || stopped(p)) return;
    }
    hash_shortcut_armed = true;
  }

  // Keep the legal moves (and in analysis only those of a searchmoves list).
  int root_tablebase_value = 0;
  const bool tablebase_filter = !Analysis && eval::triplebase_hook.ready() && tablebase_men(p) <= 5 &&
                                eval::triplebase_hook.probe(p, root_tablebase_value);
  int tablebase_value[MAX_ROOT_MOVES];
  bool tablebase_known[MAX_ROOT_MOVES];
  int count = 0;
  for (const Move m : legal_moves(p)) {
    if (Analysis && searchmoves_given && !in_searchmoves(m)) continue;
    if (!allowed_by_tablebases(m)) continue;
    if (tablebase_filter) {
      // The probe reads the attack fields of the position after the move.
      make_move<Us>(p, m);
      compute_attacks(p);
      int value = 0;
      tablebase_known[count] = eval::triplebase_hook.probe(p, value);
      tablebase_value[count] = -value;
      unmake_move<Us>(p, m);
    }
    root_moves[count++].word = m;
  }
  root_moves[count].word = 0;
  if (tablebase_filter) count = filter_by_tablebase(count, root_tablebase_value, tablebase_value, tablebase_known);

  // Order: the hash move, captures by victim and attacker, the rest by code.
  for (int i = 0; i < count; ++i) {
    const Move m = Move(root_moves[i].word);
    if (captured_by(p, m))
      root_moves[i].word = root_order_word(p, m);
    else if (root_moves[i].word == deepest_move)
      root_moves[i].word |= 0xFFFF0000u;
  }
  sort_root_words(count);

  // No legal move: mated or stalemated.
  if (count == 0) {
    best_move = 0;
    best_move_depth = 0;
    root_score = in_check ? -MATE : 0;
    return;
  }
  // Until a move has a score, the first of the ordered list is the answer, so that a stop
  // arriving this early still plays a legal move.
  if (!best_move) best_move = Move(root_moves[0].word & MOVE_MASK);

  // The depth loop.
  multipv_lines = std::min(std::max(multipv_option, root_choice_lines()), count);
  for (int i = 0; i < multipv_lines; ++i) pv_lines[i].move = finished_lines[i].move = 0;
  finished_iteration_seldepth = 0;
  for (int depth = 2; depth <= MAX_DEPTH; depth += 2) {
    reset_deepest_ply(p);
    iteration_depth = depth;
    lines_done = 0;
    if constexpr (!Analysis) {
      score_dropped = false;
      best_move_changing = false;
    }
    if (!search_line<Us, Analysis>(p, 0, depth)) return;
    if constexpr (!Analysis) {
      // The best move leads by about 200 centipawns (the score keys differ by 200 << 16).
      if (depth == 2 && (count == 1 || root_moves[0].word - root_moves[1].word >= 0xC80000u)) easy_move = true;
    }
    if (multipv_lines > 1) {
      lines_done = 1;
      for (int line = 1; line < multipv_lines; ++line) {
        // Once the first line is done the time rules may end the search between lines.
        if (!continue_after_line(p, depth / 2)) return;
        print_lines_hook(p, false);
        if (!search_line<Us, Analysis>(p, line, depth)) return;
        order_lines<Analysis>(line + 1);
        lines_done = line + 1;
      }
      std::copy(pv_lines, pv_lines + multipv_lines, finished_lines);
      print_lines_hook(p, true);
    }
    previous_iteration_score = root_score;
    note_iteration_score(root_score);
    finished_iteration_seldepth = deepest_ply_reached(p);
    // The iteration's lines are all written: a search that ends here has nothing to add.
    last_lines_reported = true;
    if (!continue_after_iteration(p, depth / 2)) return;
    last_lines_reported = false;
  }
}

void run_iterative_deepening(Position& p, bool analysis) {
  if (p.white_to_move) {
    if (analysis) iterative_deepening<WHITE, true>(p);
    else iterative_deepening<WHITE, false>(p);
  } else {
    if (analysis) iterative_deepening<BLACK, true>(p);
    else iterative_deepening<BLACK, false>(p);
  }
}

template void iterative_deepening<WHITE, false>(Position&);
template void iterative_deepening<WHITE, true>(Position&);
template void iterative_deepening<BLACK, false>(Position&);
template void iterative_deepening<BLACK, true>(Position&);

}  // namespace search
