#include "shell/uci_output.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/score_range.h"
#include "eval/evaluate.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/node_support.h"
#include "search/parallel.h"
#include "search/ponder_move.h"
#include "search/principal_variation.h"
#include "search/search_control.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/control_flags.h"
#include "shell/options.h"
#include "shell/search_driver.h"
#include "shell/time_control.h"
#include "shell/wdl_model.h"

namespace shell {

using namespace board;

namespace {

// Room for the variation's text: moves of up to five letters and a blank each.
constexpr int PV_TEXT_SIZE = (search::MAX_PV_MOVES + 1) * MOVE_TEXT_SIZE;

// Nodes per millisecond, 0 within the first millisecond; printed with "000" appended.
uint64_t nodes_per_ms(uint64_t nodes, int64_t ms) { return ms > 0 ? nodes / uint64_t(ms) : 0; }

// The root moves are announced from this far into a search on: earlier they would flood
// the front end.
constexpr int64_t CURRMOVE_DELAY_US = 1000000;

// The counters every report line carries: the time, the nodes, the speed and the
// tablebase hits (written only when there are any).
struct SearchCounts {
  int64_t ms;
  uint64_t nodes;
  uint64_t rate;
  char hits_text[32];
};

SearchCounts search_counts(int64_t elapsed_us) {
  SearchCounts c;
  c.ms = elapsed_us / 1000;
  c.nodes = searched_nodes();
  c.rate = nodes_per_ms(c.nodes, c.ms);
  c.hits_text[0] = '\0';
  if (const uint64_t hits = tablebase_hits())
    std::snprintf(c.hits_text, sizeof c.hits_text, " tbhits %" PRIu64, hits);
  return c;
}

// The text of a variation of p's game: the moves' coordinates, separated by blanks.
void variation_text(const Position& p, const Move* moves, int length, char* text) {
  char* out = text;
  char move_text[MOVE_TEXT_SIZE];
  for (int i = 0; i < length; ++i)
    out += std::sprintf(out, i ? " %s" : "%s", move_to_text(p, moves[i], move_text));
  *out = '\0';
}

// The variation that starts with `first`, rebuilt from the tables, as text.
void build_variation(Position& p, Move first, char* text) {
  Move moves[search::MAX_PV_MOVES];
  const int length = search::principal_variation(p, first, moves);
  variation_text(p, moves, length, text);
}

}  // namespace

void write_pv_line(const Position& p, int64_t elapsed_us, const PvLineText& line) {
  const SearchCounts c = search_counts(elapsed_us);
  char score_words[SCORE_TEXT_SIZE];
  char wdl[48] = "";
  if (show_wdl) {
    const Wdl w = wdl_at(p, line.score);
    std::snprintf(wdl, sizeof wdl, " wdl %d %d %d", w.win, w.draw, w.loss);
  }
  io::uci_print("info multipv %d time %" PRId64 " nodes %" PRIu64 " nps %" PRIu64
                "000%s hashfull %d score %s%s%s depth %d seldepth %d pv %s\n",
                line.multipv, c.ms, c.nodes, c.rate, c.hits_text, search::tt_hashfull(),
                score_text(line.score, score_words), line.bound, wdl, line.depth, line.seldepth,
                line.variation);
}

const char* score_text(int score, char* text) {
  if (is_mate_text_score(score))
    std::snprintf(text, SCORE_TEXT_SIZE, "mate %d", moves_to_mate(score));
  else
    std::snprintf(text, SCORE_TEXT_SIZE, "cp %d", score);
  return text;
}

const char* bound_text(int alpha, int score, int beta) {
  if (score <= alpha) return " upperbound";
  if (score >= beta) return " lowerbound";
  return "";
}

void enable_info_depth() { search::info_depth_enabled = true; }

void print_pv_info(Position& p, int64_t elapsed_us, Move best, int depth, int alpha, int score, int beta) {
  enable_info_depth();
  if (!best) return;
  char variation[PV_TEXT_SIZE];
  build_variation(p, best, variation);
  write_pv_line(p, elapsed_us,
                {1, score, bound_text(alpha, score, beta), depth / 2, search::reported_seldepth(p), variation});
}

void print_lines(const Position& p, int64_t elapsed_us) {
  enable_info_depth();
  const search::PvLine* lines[search::MAX_MULTIPV];
  const int count = search::current_lines(lines);
  for (int i = 0; i < count; ++i) {
    const search::PvLine& line = *lines[i];
    char variation[PV_TEXT_SIZE];
    variation_text(p, line.moves, line.length, variation);
    write_pv_line(p, elapsed_us,
                  {i + 1, line.score, bound_text(line.alpha, line.score, line.beta), line.depth / 2,
                   line.seldepth, variation});
  }
}

void print_time_info(int64_t elapsed_us) {
  enable_info_depth();
  const SearchCounts c = search_counts(elapsed_us);
  io::uci_print("info time %" PRId64 " nodes %" PRIu64 " nps %" PRIu64 "000%s hashfull %d\n", c.ms,
                c.nodes, c.rate, c.hits_text, search::tt_hashfull());
}

void print_currmove(const Position& p, Move m, int number) {
  if (search::search_elapsed_us() < CURRMOVE_DELAY_US) return;
  char text[MOVE_TEXT_SIZE];
  io::uci_print("info currmove %s currmovenumber %d\n", move_to_text(p, m, text), number);
}

void print_info_depth(int plies) { io::uci_print("info depth %d\n", plies); }

void print_bestmove(Position& p) {
  const Move best = search::best_move;
  char best_text[MOVE_TEXT_SIZE], ponder_text[MOVE_TEXT_SIZE];
  if (!best) {
    io::uci_print("bestmove 0000\n");  // the protocol's null move: nothing can be played
    return;
  }
  const Move ponder = search::ponder_move(p, best);
  if (ponder)
    io::uci_print("bestmove %s ponder %s\n", move_to_text(p, best, best_text),
                  move_to_text(p, ponder, ponder_text));
  else
    io::uci_print("bestmove %s\n", move_to_text(p, best, best_text));
}

}  // namespace shell
