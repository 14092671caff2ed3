// The node routines of the search, each written once per side to move (Us) and explicitly
// instantiated for both colours.  Depths are in half plies (one ply = 2); scores are from
// the side to move's point of view.  The null-window routines take one bound b and search
// the window (b - 1, b): a result >= b is a fail high.
//
// A stopped search leaves these frames by returning: a routine that finds its record's stop
// flag set at its entry (the whole search closed, or a helper's work being cancelled)
// returns 0 at once and its callers discard that value (search_control.h).
#pragma once

#include "board/position.h"

namespace search {

// Quiescence: captures, and near the horizon checks and promising quiet moves, until the
// position is quiet.  depth only counts quiescence plies (it decides where checks, losing
// captures and quiet gains are still tried).
template <board::Color Us> int qsearch(board::Position& p, int bound, int depth);
template <board::Color Us> int qsearch_in_check(board::Position& p, int bound, int depth);
template <board::Color Us> int pv_qsearch(board::Position& p, int alpha, int beta, int depth);
template <board::Color Us> int pv_qsearch_in_check(board::Position& p, int alpha, int beta, int depth);

// The last few plies before quiescence (depth 2 to 7), with mostly static tests.
template <board::Color Us> int low_depth_search(board::Position& p, int bound, int depth);
template <board::Color Us> int low_depth_search_in_check(board::Position& p, int bound, int depth);

// A node searched with one move left out, under a key of its own in the table: is the
// excluded move singular?
template <board::Color Us> int exclusion_search(board::Position& p, int bound, int depth, board::Move excluded);
template <board::Color Us>
int exclusion_search_in_check(board::Position& p, int bound, int depth, board::Move excluded);

// Null-window nodes of depth 8 and more: cut nodes are expected to fail high, all nodes to
// fail low; the kind changes margins, reductions and which stored bounds are trusted.
template <board::Color Us> int cut_search(board::Position& p, int bound, int depth);
template <board::Color Us> int all_search(board::Position& p, int bound, int depth);
template <board::Color Us> int cut_search_in_check(board::Position& p, int bound, int depth);
template <board::Color Us> int all_search_in_check(board::Position& p, int bound, int depth);

// The counters of a null-window node's move loop, which its pruning and reductions read:
// moves counted, the reduction index and the positional-gain threshold.  A split point
// keeps the node's and hands every move out with them.
struct NullWindowCounters {
  int count;
  int lmr;
  int threshold;
  void advance() { ++count, ++lmr, threshold += 2; }
};

// One move (w, taken from the picker's quiet phase or not) of a cut or all node split
// among threads, searched by the steps of the node's own loop with the given counters.
// False when the move was pruned or illegal; true with its score in v otherwise.
template <board::Color Us, bool Cut>
bool split_null_window_move(board::Position& p, int bound, int depth, NullWindowCounters counters,
                            board::ScoredMove w, bool from_quiets, int& v);

// Nodes of the principal variation, full window.  in_check: the side to move is in check
// (the caller knows it from the child state).
template <board::Color Us> int pv_search(board::Position& p, int alpha, int beta, int depth, bool in_check);

// One pass over root_moves at the given depth for one line: line 0 searches every root
// move and keeps the root's result (best_move, root_score); a later line k of a MultiPV
// search searches the moves from entry k on (the earlier lines' moves come first) and keeps
// its result in pv_lines[k].  On the first line the timed variant also keeps the flags the
// time check reads (easy_move, score_dropped, best_move_changing).
template <board::Color Us, bool Analysis>
int root_search(board::Position& p, int alpha, int beta, int depth, int line = 0);

// Builds and filters root_moves, may take the instant move from the table (timed variant),
// then runs the depth loop until the search's limits or a stop end it, the depth runs out,
// or the root has no legal move.  The position must be a prepared search root: its state is
// the second entry of its stack (ply 0) and its key history holds the game's keys.
template <board::Color Us, bool Analysis> void iterative_deepening(board::Position& p);

// Runs the variant for the side to move.
void run_iterative_deepening(board::Position& p, bool analysis);

}  // namespace search
