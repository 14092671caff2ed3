#include "shell/uci_output.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/score_range.h"
#include "board/move_text.h"
#include "eval/evaluate.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "search/node_support.h"
#include "search/parallel.h"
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

// Longest variation the walk follows, in positions.
constexpr int MAX_PV_KEYS = 250;
// Room for the variation's text: MAX_PV_KEYS moves of up to five letters and a blank each.
constexpr int PV_TEXT_SIZE = (MAX_PV_KEYS + 2) * MOVE_TEXT_SIZE;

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
  if (const uint64_t hits = tablebase_hits()) std::snprintf(c.hits_text, sizeof c.hits_text, " tbhits %" PRIu64, hits);
  return c;
}

// The move the tables give for the current position: pv_table first, then the first
// transposition-table entry of the key's bucket.  0 when neither has one.
Move table_move(uint64_t key) {
  if (const Move m = search::pv_move(key)) return m;
  const uint32_t check = search::tt_check_of(key);
  const search::TTSlot* bucket = search::tt_bucket(key);
  for (int i = 0; i < search::TT_BUCKET_ENTRIES; ++i) {
    search::TTEntry e;
    if (search::tt_match(bucket[i], check, e)) return e.move;
  }
  return 0;
}

bool valid_for_side_to_move(const Position& p, Move m) {
  return p.white_to_move ? move_is_valid<WHITE>(p, m) : move_is_valid<BLACK>(p, m);
}

// After a move and its evaluation: did the side that moved leave its king attacked?
bool mover_left_king_attacked(const Position& p) {
  return p.white_to_move ? search::left_king_attacked<BLACK>(p)
                         : search::left_king_attacked<WHITE>(p);
}

void make_and_evaluate(Position& p, Move m) {
  make_move_uncounted(p, m);
  eval::evaluate(p, eval::FULL_WINDOW_LOW, eval::FULL_WINDOW_HIGH, m);
}

// Writes the variation that starts with `first` into text, walking the position forward
// and back again.  It ends at a repeated position, a missing or invalid table move, a move
// that would leave the king in check, MAX_PV_KEYS positions or a rule-50 count above 100.
void build_variation(Position& p, Move first, char* text) {
  uint64_t seen[MAX_PV_KEYS + 2];
  int seen_count = 0;
  seen[seen_count++] = p.state->key;
  Move made[MAX_PV_KEYS + 2];
  int made_count = 0;

  char* out = text;
  char move_text[MOVE_TEXT_SIZE];
  out += std::sprintf(out, "%s ", move_to_text(first, move_text));
  make_and_evaluate(p, first);
  made[made_count++] = first;
  for (;;) {
    const uint64_t key = p.state->key;
    bool repeated = false;
    for (int i = 0; i < seen_count; ++i) repeated |= seen[i] == key;
    if (repeated) break;
    seen[seen_count++] = key;

    const Move m = table_move(key);
    if (!m || !valid_for_side_to_move(p, m) || seen_count > MAX_PV_KEYS || p.state->rule50 > 100)
      break;
    make_and_evaluate(p, m);
    // A table move that is pseudo-legal but exposes the king would make the line illegal
    // for the controller: the variation ends before it.
    if (mover_left_king_attacked(p)) {
      unmake_move_by_side(p, m);
      break;
    }
    made[made_count++] = m;
    out += std::sprintf(out, "%s ", move_to_text(m, move_text));
  }
  out[-1] = '\0';  // the blank after the last move
  while (made_count > 0) unmake_move_by_side(p, made[--made_count]);
}

// The reply to the best move, searched briefly when the tables have none: the move the PV
// search of the side now to move left in the state above the current one.
template <Color Us>
Move search_ponder_move(Position& p) {
  const bool in_check = king_checkers_of<Us>(*p.state) != 0;
  for (int depth = 2; depth <= 10; depth += 2)
    search::pv_search<Us>(p, -32750, 32750, depth, in_check);
  return p.state[1].move;
}

// The ponder move for the position after the best move, already made and evaluated; 0
// when there is none that can be played.
Move ponder_move(Position& p) {
  Move candidate = search::pv_move(p.state->key);
  if (!candidate && search::ponder_option)
    candidate = p.white_to_move ? search_ponder_move<WHITE>(p) : search_ponder_move<BLACK>(p);
  if (!candidate || !valid_for_side_to_move(p, candidate)) return 0;
  make_and_evaluate(p, candidate);
  const bool illegal = mover_left_king_attacked(p);
  unmake_move_by_side(p, candidate);
  return illegal ? 0 : candidate;
}

}  // namespace

void write_pv_line(const Position& p, int64_t elapsed_us, const PvLineText& line) {
  const SearchCounts c = search_counts(elapsed_us);
  char score_words[SCORE_TEXT_SIZE];
  char wdl[48] = "";
  if (show_wdl) {
    const Wdl w = wdl_of(line.score, wdl_material(p));
    std::snprintf(wdl, sizeof wdl, " wdl %d %d %d", w.win, w.draw, w.loss);
  }
  io::uci_print("info multipv %d time %" PRId64 " nodes %" PRIu64 " nps %" PRIu64
                "000%s hashfull %d score %s%s%s depth %d seldepth %d pv %s\n",
                line.multipv, c.ms, c.nodes, c.rate, c.hits_text, search::tt_hashfull(),
                score_text(line.score, score_words), line.bound, wdl, line.depth, line.seldepth, line.variation);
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

void print_pv_info(Position& p, int64_t elapsed_us, int alpha, int score, int beta) {
  enable_info_depth();
  const Move best = search::best_move;
  if (!best) return;
  char variation[PV_TEXT_SIZE];
  build_variation(p, best, variation);
  write_pv_line(p, elapsed_us, {1, score, bound_text(alpha, score, beta), search::best_move_depth / 2,
                                search::reported_seldepth(p), variation});
}

void print_time_info(int64_t elapsed_us) {
  enable_info_depth();
  last_info_us = elapsed_us;
  const SearchCounts c = search_counts(elapsed_us);
  io::uci_print("info time %" PRId64 " nodes %" PRIu64 " nps %" PRIu64 "000%s hashfull %d\n", c.ms, c.nodes,
                c.rate, c.hits_text, search::tt_hashfull());
}

void print_currmove(Move m, int number) {
  if (io::now_us() - search_start_us < CURRMOVE_DELAY_US) return;
  char text[MOVE_TEXT_SIZE];
  io::uci_print("info currmove %s currmovenumber %d\n", move_to_text(m, text), number);
}

void print_info_depth(int plies) { io::uci_print("info depth %d\n", plies); }

void print_bestmove(Position& p) {
  const Move best = search::best_move;
  char best_text[MOVE_TEXT_SIZE], ponder_text[MOVE_TEXT_SIZE];
  if (!best) {
    io::uci_print("bestmove 0000\n");  // the protocol's null move: nothing can be played
    return;
  }
  make_and_evaluate(p, best);
  const Move ponder = ponder_move(p);
  unmake_move_by_side(p, best);
  if (ponder)
    io::uci_print("bestmove %s ponder %s\n", move_to_text(best, best_text),
                  move_to_text(ponder, ponder_text));
  else
    io::uci_print("bestmove %s\n", move_to_text(best, best_text));
}

}  // namespace shell
