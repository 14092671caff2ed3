#include "tablebase/root_settlement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/attacks.h"
#include "board/hooks.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/repetition.h"
#include "board/root_order.h"
#include "board/score_range.h"
#include "board/tables.h"
#include "io/output.h"
#include "tablebase/probe.h"

namespace tablebase {

using namespace board;

namespace {

constexpr uint64_t ROOT_EVAL_KEY_MASK = 0xFA73E65B089C41D2ULL;
constexpr int FIFTY_MOVE_PLIES = 100;
constexpr int UNKNOWN = -1;

// Calls visit(order word) for every legal move of the side to move, with the move made on the
// board (and its attack fields computed), then unmakes it.  The word is the move with its key
// in the search's root order (root_order.h).  visit returns false to stop the walk.
template <class Visit>
void for_each_legal_move(Position& p, Visit&& visit) {
  for (const Move m : legal_moves(p)) {
    const uint32_t order = root_order_word(p, m);
    make_move_uncounted(p, m);
    compute_attacks(p);
    const bool go_on = visit(order);
    unmake_move_by_side(p, m);
    if (!go_on) return;
  }
}

Move move_of(uint32_t order_word) { return Move(order_word & 0xFFFF); }


bool exact_value(Position& p, const PositionValue& table, int& v);

// For a position whose side to move wins: the moves to mate, one more than the longest the
// opponent can hold out after the quickest of them.  The scan stops as soon as the distance is
// known to lie below `stop_below`, returning that bound.  UNKNOWN when a position needed has no
// value, or no move wins (the values contradict each other).
int winning_distance(Position& p, const PositionValue& table, int stop_below) {
  int best = UNKNOWN;
  bool known = true;
  for_each_legal_move(p, [&](uint32_t) {
    int v;
    if (!(known = exact_value(p, table, v))) return false;
    if (v >= SHORTEST_LOSS && (best == UNKNOWN || 1 + v - SHORTEST_LOSS < best)) best = 1 + v - SHORTEST_LOSS;
    return best == UNKNOWN || best >= stop_below;
  });
  return known ? best : UNKNOWN;
}

// The value of a position with an en-passant right, from its moves: its table stores it as if
// the capture were not possible.
bool value_by_moves(Position& p, const PositionValue& table, int& v) {
  bool known = true, wins = false, draws = false, moves = false;
  for_each_legal_move(p, [&](uint32_t) {
    int after;
    if (!(known = exact_value(p, table, after))) return false;
    moves = true;
    wins |= after >= SHORTEST_LOSS;
    draws |= after == DRAW_VALUE;
    return !wins;
  });
  if (!known) return false;
  if (!moves) {
    v = in_check(p) ? SHORTEST_LOSS : DRAW_VALUE;
    return true;
  }
  if (wins || draws) {
    v = wins ? WIN_VALUE : DRAW_VALUE;
    return true;
  }
  // Lost: as long as the opponent's slowest mate after any move.
  int longest = 0;
  for_each_legal_move(p, [&](uint32_t) {
    const int distance = winning_distance(p, table, 0);
    if (distance == UNKNOWN) known = false;
    longest = std::max(longest, distance);
    return known;
  });
  v = SHORTEST_LOSS + longest;
  return known;
}

// The table's value, or for a position with an en-passant right the value its moves give.
bool exact_value(Position& p, const PositionValue& table, int& v) {
  return p.state->ep_square ? value_by_moves(p, table, v) : table(p, v);
}

struct Candidate {
  uint32_t order;  // the search's root order word: larger first
  int after;       // the value of the position after the move, for the opponent
  bool repeats;    // the move reaches a position that occurred before: a draw, as in the search
};

enum class Scoring { DONE, UNKNOWN, DISAGREEING };

// The longest defence of a lost root: each move's score from the opponent's quickest mate
// after it.  With `target` (the root's own loss distance, 0 when not known) and BEST_EXACT,
// a move's scan stops once it cannot reach the target, and the walk ends with the first move
// that does.  UNKNOWN when a value is missing, DISAGREEING when no move reaches the target.
Scoring score_losing_moves(Position& p, const PositionValue& table, RootScores scores, int target,
                        const Candidate* candidates, int count, int* score) {
  int longest = 0;
  bool scanning = true;
  for (int i = 0; i < count; ++i) {
    if (candidates[i].after != WIN_VALUE) continue;
    if (!scanning) {
      score[i] = mated_in(target);  // not scanned: it resists no longer than the best
      continue;
    }
    const bool pruning = scores == RootScores::BEST_EXACT;
    const int stop_below = !pruning ? 0 : target ? target : longest + 1;
    const Move m = move_of(candidates[i].order);
    make_move_uncounted(p, m);
    const int distance = winning_distance(p, table, stop_below);
    unmake_move_by_side(p, m);
    if (distance == UNKNOWN) return Scoring::UNKNOWN;
    score[i] = mated_in(distance);
    longest = std::max(longest, distance);
    if (pruning && target && distance == target) scanning = false;
  }
  return !target || longest == target ? Scoring::DONE : Scoring::DISAGREEING;
}

void report_disagreement() {
  io::uci_print("info string TotalBase values of the position and of its moves disagree: left to the search\n");
}

}  // namespace

bool rank_root_moves(Position& p, const PositionValue& table, RootScores scores, RootRanking& ranking) {
  ranking.count = 0;
  if (p.state->castling) return false;  // the tables know no castling

  // Every legal move with the value after it, in the search's root order.
  Candidate candidates[MAX_MOVES];
  int count = 0;
  bool known = true;
  for_each_legal_move(p, [&](uint32_t order) {
    int after;
    known = exact_value(p, table, after);
    candidates[count++] = {order, after, repeats_earlier_position(p)};
    return known;
  });
  if (!known || count == 0) return false;
  std::sort(candidates, candidates + count, [](const Candidate& a, const Candidate& b) { return a.order > b.order; });

  bool wins = false, draws = false, repetitions = false;
  for (int i = 0; i < count; ++i) {
    wins |= candidates[i].after >= SHORTEST_LOSS;
    draws |= candidates[i].after == DRAW_VALUE;
    repetitions |= candidates[i].repeats;
  }
  // The root's own value, where the tables can give it, must agree with its moves.  (With an
  // en-passant right the stored value does not count the capture, so the moves decide.)
  int own = 0;
  const bool own_known = !p.state->ep_square && table(p, own);
  if (own_known && (own == WIN_VALUE ? !wins : own == DRAW_VALUE ? wins || !draws : wins || draws)) {
    report_disagreement();
    return false;
  }

  int score[MAX_MOVES];
  for (int i = 0; i < count; ++i) {
    const int after = candidates[i].after;
    score[i] = after >= SHORTEST_LOSS ? mate_in(1 + after - SHORTEST_LOSS)
               : after == DRAW_VALUE  ? 0
                                      : mated_in(1);  // a bound until scored below
  }
  // A lost root with a move that repeats is a draw: the losing moves need exact scores only
  // when every score must be exact.
  if (scores == RootScores::ALL_EXACT || (!wins && !draws && !repetitions)) {
    const int target = own_known && own >= SHORTEST_LOSS ? own - SHORTEST_LOSS : 0;
    const Scoring scoring =
        score_losing_moves(p, table, wins || draws ? RootScores::ALL_EXACT : scores, target, candidates, count, score);
    if (scoring == Scoring::DISAGREEING) report_disagreement();
    if (scoring != Scoring::DONE) return false;
  }

  for (int i = 0; i < count; ++i)
    if (candidates[i].repeats) score[i] = 0;

  int order[MAX_MOVES];
  for (int i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order, order + count, [&](int a, int b) { return score[a] > score[b]; });
  for (int i = 0; i < count; ++i)
    ranking.moves[i] = {move_of(candidates[order[i]].order), score[order[i]]};
  ranking.count = count;
  return true;
}

bool rank_root_moves(Position& p, RootScores scores, RootRanking& ranking) {
  if (totalbase_registry.empty()) return false;
  return rank_root_moves(p, probe_totalbase, scores, ranking);
}

bool mate_comes_before_fifty_move_rule(int score, int half_move_clock) {
  return score == 0 || half_move_clock + (MATE - std::abs(score)) <= FIFTY_MOVE_PLIES;
}

bool rank_root(Position& p, RootScores scores, RootRanking& ranking) {
  // A fresh evaluation (the changed key keeps the evaluation cache out of it) tells whether
  // the root itself is a tablebase result; then the search must not score every node by
  // the TripleBases, or it could not tell progress from standing still.
  p.state->key ^= ROOT_EVAL_KEY_MASK;
  triplebase_eval_allowed = true;
  p.state->eval_exact = 0;
  setup_evaluate_hook(p);
  p.state->key ^= ROOT_EVAL_KEY_MASK;
  triplebase_eval_allowed = !p.state->eval_exact;

  return tablebase_men(p) <= 6 && rank_root_moves(p, scores, ranking);
}

RootUse use_of_ranking(const RootRanking& ranking, int half_move_clock) {
  const int best = ranking.moves[0].score;
  if (best == 0) return RootUse::CHOOSE;
  if (mate_comes_before_fifty_move_rule(best, half_move_clock)) return RootUse::PLAY;
  return best > 0 ? RootUse::CHOOSE : RootUse::SEARCH;
}

int search_choices(const Position& p, const RootRanking& ranking, Move* moves) {
  const bool won = ranking.moves[0].score > 0;
  const auto resets_clock = [&p](Move m) {
    return captured_by(p, m) != EMPTY || kind_of(p.board[move_from(m)]) == PAWN;
  };
  bool resetting = false;
  for (int i = 0; won && i < ranking.count && ranking.moves[i].score > 0; ++i)
    resetting |= resets_clock(ranking.moves[i].move);
  int count = 0;
  // Best first: the choices are the moves before the first of a worse result.
  for (int i = 0; i < ranking.count; ++i) {
    const ScoredRootMove& m = ranking.moves[i];
    if (won ? m.score <= 0 : m.score != 0) break;
    if (!resetting || resets_clock(m.move)) moves[count++] = m.move;
  }
  moves[count] = 0;
  return count;
}

void print_settled_move(const Position& p, const ScoredRootMove& m, int multipv, const char* extra) {
  char text[MOVE_TEXT_SIZE], line[24] = "";
  move_to_text(p, m.move, text);
  if (multipv) std::snprintf(line, sizeof line, "multipv %d ", multipv);
  if (m.score == 0)
    io::uci_print("info %sdepth 0 score cp 0%s pv %s\n", line, extra, text);
  else
    io::uci_print("info %sdepth 0 score mate %d%s pv %s\n", line, moves_to_mate(m.score), extra, text);
}

bool root_tablebase_probe(Position& p, Move& best_move) {
  RootRanking ranking;
  if (!rank_root(p, RootScores::BEST_EXACT, ranking) ||
      use_of_ranking(ranking, p.state->rule50) != RootUse::PLAY)
    return false;
  print_settled_move(p, ranking.moves[0], 0, "");
  best_move = ranking.moves[0].move;
  return true;
}

}  // namespace tablebase
