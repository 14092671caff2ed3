// The lines by which a search reports to the controller: the principal-variation line, the
// once-a-second "info time" line, the "info depth" line and the final "bestmove" line.
// Every line goes out through one io::uci_print call, so that lines printed by different
// threads never mix.  The principal-variation line may come from any search thread (the
// one that found the new best move); the others from the main thread only.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace shell {

// "mate N" (moves to mate, negative when the side to move is mated) or "cp N", written into
// text (SCORE_TEXT_SIZE bytes), which is returned.
constexpr int SCORE_TEXT_SIZE = 32;
const char* score_text(int score, char* text);

// " upperbound" when score <= alpha, " lowerbound" when score >= beta, else "".
const char* bound_text(int alpha, int score, int beta);

// The principal-variation line for the root move best, confirmed at depth (half plies): time,
// nodes, speed, tablebase hits, the table's fill, score with its bound, depth, seldepth and
// the variation, which is rebuilt by walking the position along pv_table and the
// transposition table.  p must be at its search root (the main record or a search thread's
// copy of it); it is returned unchanged.  Writes nothing when best is 0.
void print_pv_info(board::Position& p, int64_t elapsed_us, board::Move best, int depth, int alpha, int score,
                   int beta);

// What tells one principal-variation line from another: its number among the MultiPV
// lines, its score, the bound text of the score, the depth in plies, the seldepth and the
// variation's text.
struct PvLineText {
  int multipv;
  int score;
  const char* bound;
  int depth;
  int seldepth;
  const char* variation;
};

// "info multipv K time ... nodes ... nps ...[ tbhits ...] hashfull ... score ...[ bound]
// [ wdl W D L] depth ... seldepth ... pv ...": the line with the search's counters.  p is a
// record at the search root (for the material of the win/draw/loss model).
void write_pv_line(const board::Position& p, int64_t elapsed_us, const PvLineText& line);

// The lines of a search with several (MultiPV), in order: those the search has so far
// (search::current_lines), each with its own score, bound, depth, seldepth and variation.
// p is the search root.
void print_lines(const board::Position& p, int64_t elapsed_us);

// "info time ... nodes ... nps ...[ tbhits ...] hashfull ...".
void print_time_info(int64_t elapsed_us);

// "info currmove <move> currmovenumber <n>" when the root starts a move of p, from one second
// into the search on.
void print_currmove(const board::Position& p, board::Move m, int number);

// "info depth N" at the start of an iteration (once the first PV or time line is out).
void print_info_depth(int plies);

// "bestmove <move> [ponder <move>]", or "bestmove 0000" without a best move.  The ponder
// move is search::ponder_move's.  p is the search root and is returned unchanged.
void print_bestmove(board::Position& p);

// The PV line and the bestmove line both set this: from then on each iteration is announced.
// Cleared by the search driver at search start.
void enable_info_depth();

}  // namespace shell
