// Settling the root by the TotalBases: every legal move is scored by the TotalBase value of
// the position it leads to (captures and promotions into smaller tables included), and a move
// that reaches a position that occurred before scores as a draw, by the search's repetition
// rule.  A won root plays a move of the shortest mate, a lost one a move of the longest
// defence, ties going to the move the search would try first.  A drawn root, and a won one
// whose mate may come after the fifty-move limit, are left to the search with the moves it
// may choose among.  The search driver calls the shell's root probe once per search, before
// the search proper, on the main thread; a MultiPV listing settles the root with
// RootScores::ALL_EXACT and writes the moves in their order, each with its score.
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

// Before the search proper, on the main thread: whether the TotalBases know the root, with
// its moves ranked (scores as rank_root_moves takes them).  Also decides whether the
// evaluation may probe TripleBases during this search.
bool rank_root(board::Position& p, RootScores scores, RootRanking& ranking);

// What a ranked root leaves to do.  PLAY: its first move, at once (a win or a loss whose mate
// comes before the fifty-move limit).  CHOOSE: the search chooses among the moves that
// search_choices gives (a draw, a win whose mate may come after the limit).  SEARCH: the
// search takes every move (a loss whose mate may come after the limit, where the longest
// defence by the tables may not be the one that reaches it).
enum class RootUse { PLAY, CHOOSE, SEARCH };
RootUse use_of_ranking(const RootRanking& ranking, int half_move_clock);

// For CHOOSE: the moves the search may choose among, in the ranking's order, ended by 0:
// a drawn root's drawing moves; a won root's winning moves, and of them only those that
// reset the half-move clock (captures and pawn moves) when there are such.  Returns how many.
int search_choices(const board::Position& p, const RootRanking& ranking, board::Move* moves);

// The line of a settled move: "info [multipv K ]depth 0 score mate N|cp 0<extra> pv <move>"
// (multipv 0 leaves that field out; extra is written right after the score).
void print_settled_move(const board::Position& p, const ScoredRootMove& m, int multipv, const char* extra);

// rank_root with only the best move's score exact; when the root's first move is to be played
// (RootUse::PLAY), writes its line ("info depth 0 score mate N pv <move>"), sets best_move
// and returns true.
bool root_tablebase_probe(board::Position& p, board::Move& best_move);

}  // namespace tablebase
