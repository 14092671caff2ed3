// The globals that the depth loop and the root search keep up to date while they run.
// Everything a stop must not lose (the best move, its score and depth) lives here, so that
// the driver can report it once the stopped search has returned.  prepare_search sets the
// inputs from the search's limits (analysis_mode, the searchmoves list); the shell reads the
// results.
//
// The root's moves are shared among the search threads once the first one is searched, so
// what a new best move changes (the best move, its score and depth, the time-check flags,
// info_depth_enabled) may be written by any search thread while thread 0's poll reads it:
// those are atomics.  Everything else is written by thread 0 only, or between searches.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"
#include "search/principal_variation.h"

namespace search {

// A root move: the move code in bits 0-14, an ordering key in bits 16-31.  Before the first
// iteration the key orders captures and the hash move; after each iteration it is the
// move's score + 32768, so an unsigned comparison of whole words sorts by score.
struct RootMove {
  uint32_t word;
};

constexpr int MAX_ROOT_MOVES = 256;  // with the terminating zero word

// The legal root moves in search order, ended by a zero word.
extern RootMove root_moves[MAX_ROOT_MOVES];

// Score of the current best root move; the centre of the aspiration window.
extern std::atomic<int> root_score;
// The current best root move (0 = none) and the depth (half plies) it was confirmed at.
extern std::atomic<board::Move> best_move;
extern std::atomic<int> best_move_depth;
// best_move_depth of the previous search; 1000 after a new game (blocks the instant move).
extern int previous_search_depth;
// root_score after the last finished iteration; -MATE at the start of a search.
extern int previous_iteration_score;

// The analysis variant of the depth loop (SearchLimits::analysis), set when a search is
// prepared.
extern bool analysis_mode;

// Read by the time check: the best move stands out, the score fell in this iteration,
// another move is challenging the best one.
extern std::atomic<bool> easy_move;
extern std::atomic<bool> score_dropped;
extern std::atomic<bool> best_move_changing;

// The instant move from the table may be tried; a search that takes it disarms it, every
// other timed search arms it again, a new game disarms it.
extern bool hash_shortcut_armed;

// go searchmoves: in analysis the root keeps only these moves (list ended by 0), from the
// search's limits.
constexpr int MAX_SEARCHMOVES = 256;
extern bool searchmoves_given;
extern uint32_t searchmoves_list[MAX_SEARCHMOVES];
// Whether the list names the move (low 15 bits).
bool in_searchmoves(board::Move m);

// The root moves the tablebases leave to the search (a drawn root's drawing moves; the
// winning moves of a won root whose mate may come after the fifty-move limit), ended by 0;
// an empty list leaves every move.  Emptied when a search is prepared, filled by the shell's
// root probe before the search proper; the depth loop keeps only these moves.
extern board::Move tablebase_root_moves[MAX_ROOT_MOVES];
bool allowed_by_tablebases(board::Move m);

// The Ponder option, written by the shell's setoption: a pondering engine never takes the
// instant move from the table.
extern bool ponder_option;

// MultiPV, written by the shell's setoption: how many best root moves each iteration finds
// and reports (1 to MAX_MULTIPV).  A search reads it when it starts.
constexpr int MAX_MULTIPV = 256;
extern int multipv_option;

// Lines of the running search: MultiPV, but no more than the root has moves (1 without a
// legal move).  With one line the search reports as it always did: a line for each new
// best move, from the tables as they are at that moment.
extern int multipv_lines;

// A line of a search with several: the best root move among those the earlier lines left,
// its score (with the window of the pass that found it, which tells a bound), the depth
// and seldepth it was searched to, and its variation as the tables gave it then.
struct PvLine {
  board::Move move;  // 0: no line
  int score;
  int alpha, beta;
  int depth;  // half plies
  int seldepth;
  int length;
  board::Move moves[MAX_PV_MOVES];  // the variation, move first
};

// The lines of the iteration under way, those of the last finished iteration, and how far
// the iteration under way has got: its lines before lines_done are searched; the line at
// lines_done is being searched (and holds its best move so far once its depth is the
// iteration's).  Written under the root split point's lock, or by thread 0 alone.
extern PvLine pv_lines[MAX_MULTIPV];
extern PvLine finished_lines[MAX_MULTIPV];
extern int lines_done;
extern int iteration_depth;

// The lines to report now, at most multipv_lines of them, into out: those of this
// iteration searched so far (and the one under way, once it has a best move), then those of
// the last finished iteration whose moves are not among them yet.  Returns how many.
int current_lines(const PvLine** out);

// While set, the root search announces each iteration (the "info depth" line); cleared at
// search start, set by the first PV or time line.
extern std::atomic<bool> info_depth_enabled;

// The search ended right after it reported its last iteration's lines (or line): its final
// report has nothing to add.
extern bool last_lines_reported;

// The seldepth of the last finished iteration (0 before the first), kept by the depth loop.
extern std::atomic<int> finished_iteration_seldepth;

// The deepest ply a search line may reach before its nodes answer with the static score:
// the state stack and the key history are finite.  Set by iterative_deepening.
extern int max_search_ply;

}  // namespace search
