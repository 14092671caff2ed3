// Settling the root by the TotalBases: every legal move is scored by the TotalBase value of
// the position it leads to (captures and promotions into smaller tables included), so that a
// won root plays a move of the shortest mate, a lost one a move of the longest defence and a
// drawn one a drawing move, ties going to the move the search would try first.  The search
// driver calls root_tablebase_probe once per search, before the search proper, on the main
// thread; a MultiPV listing settles the root with RootScores::ALL_EXACT and writes the moves
// in their order, each with its score.
#pragma once

#include <functional>

#include "board/movegen.h"
#include "board/position.h"

namespace tablebase {

struct ScoredRootMove {
  board::Move move;
  // As the search scores (score_range.h): MATE - n for a mate n plies away, n - MATE when
  // mated in n plies, 0 for a draw.
  int score;
};

struct RootRanking {
  int count = 0;
  ScoredRootMove moves[board::MAX_MOVES];  // best first
};

enum class RootScores {
  ALL_EXACT,   // every move's score is exact (what a MultiPV listing needs)
  BEST_EXACT,  // only the first move and its score are exact: a losing move is scanned only as
               // far as it takes to see that it is not the best, so the scores of the other
               // losing moves are mere bounds (the fast answer for the root probe)
};

// The value of a position in the TotalBase convention (1 win, 2 draw, 3 + n mated in n moves,
// for the side to move) as its table stores it, that is without counting an en-passant
// capture; false when it is not known.  The position is returned unchanged.  Positions with
// an en-passant right are valued from their moves instead.
using PositionValue = std::function<bool(board::Position&, int&)>;

// The legal moves of the root with their scores, best first, ties in the search's root order.
// False when the root cannot be settled: castling rights, no legal move, a position needed
// whose value is unknown, or values that contradict each other.
bool rank_root_moves(board::Position& p, const PositionValue& value, RootScores scores,
                     RootRanking& ranking);
// The same with the TotalBases' values (probe_totalbase).
bool rank_root_moves(board::Position& p, RootScores scores, RootRanking& ranking);

// Whether a mate score can be trusted under the fifty-move rule: the files hold distances to
// mate, not to the next capture or pawn move, so a mate that needs more plies than the
// half-move clock leaves before 100 may be a draw by claim.  Draws always can.
bool mate_comes_before_fifty_move_rule(int score, int half_move_clock);

// Before the search proper, on the main thread: whether the TotalBases settle the root, with
// its moves ranked (scores as rank_root_moves takes them).  Also decides whether the
// evaluation may probe TripleBases during this search.  A root whose best move's mate the
// fifty-move rule could come before is left to the search.
bool settle_root(board::Position& p, RootScores scores, RootRanking& ranking);

// The line of a settled move: "info [multipv K ]depth 0 score mate N|cp 0<extra> pv <move>"
// (multipv 0 leaves that field out; extra is written right after the score).
void print_settled_move(const board::Position& p, const ScoredRootMove& m, int multipv, const char* extra);

// settle_root with only the best move's score exact; when the root is settled, writes its
// line ("info depth 0 score mate N pv <move>", or "score cp 0" for a draw), sets best_move
// and returns true.
bool root_tablebase_probe(board::Position& p, board::Move& best_move);

}  // namespace tablebase
