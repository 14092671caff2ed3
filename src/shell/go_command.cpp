// The go command: "go perft N" counts leaf nodes; every other go line is parsed into the
// search limits and runs the search driver.  The go command's session owns the engine's
// clock-delay tracker, which lives from one go to the next.
#include "shell/go_command.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "board/move_text.h"
#include "board/perft.h"
#include "board/setup.h"
#include "io/output.h"
#include "search/driver_state.h"
#include "shell/clock_delay.h"
#include "shell/blanks.h"
#include "shell/command_loop.h"
#include "shell/commands.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/options.h"
#include "shell/search_driver.h"
#include "shell/strength_level.h"
#include "shell/time_control.h"

namespace shell {

namespace {

ClockDelays session_clock_delays;

// The next word of line as a NUL-terminated token (cut in place); words are separated by
// any run of blanks.  An empty token at the end of the line.
char* next_token(char*& line) {
  while (is_blank(*line)) ++line;
  char* word = line;
  while (*line && !is_blank(*line)) ++line;
  if (*line) *line++ = '\0';
  return word;
}

bool is_word(const char* word, const char* name) { return std::strcmp(word, name) == 0; }

// A value word as a number: leading digits only, 0 for none, saturated at the ends of the
// 64-bit range instead of overflowing.
int64_t integer_value(const char* word) { return std::strtoll(word, nullptr, 10); }

// Milliseconds of a clock word in microseconds, kept far from overflow.
int64_t ms_to_us(const char* word) {
  constexpr int64_t LIMIT = UNLIMITED_US / 1000;
  return std::clamp<int64_t>(integer_value(word), -LIMIT, LIMIT) * 1000;
}

int int_value(const char* word) {
  return int(std::clamp<int64_t>(integer_value(word), INT32_MIN, INT32_MAX));
}

// Serves the controller while perft counts: isready is answered, stop ends the count, quit
// the process.  At the end of input the count runs to its end (a script piping in a perft
// wants its answer) and the command loop then ends the process.
bool keep_counting() {
  while (!stop_requested && input_available()) read_command_line(main_position);
  return !stop_requested;
}

// One line per legal root move in generation order, an empty line, then the total.  A count
// ended by stop marks its last move and its total as partial.
void perft_command(board::Position& p, int depth) {
  stop_requested = false;
  perft_running = true;
  const board::PerftDivision division = board::perft_divide_while(p, depth, keep_counting);
  perft_running = false;
  const char* const mark = division.partial ? " (partial)" : "";
  uint64_t total = depth <= 0 ? 1 : 0;  // the empty tree still has its root
  char text[board::MOVE_TEXT_SIZE];
  for (size_t i = 0; i < division.counts.size(); ++i) {
    const auto& [move, count] = division.counts[i];
    const bool last = i + 1 == division.counts.size();
    io::uci_print("%s: %" PRIu64 "%s\n", board::move_to_text(p, move, text), count, last ? mark : "");
    total += count;
  }
  io::uci_print("\nNodes searched: %" PRIu64 "%s\n", total, mark);
}

}  // namespace

ClockDelays& clock_delays() { return session_clock_delays; }

GoWords parse_go(const board::Position& p, char* line) {
  GoWords w;
  next_token(line);  // "go", or whatever word began with those letters
  for (char* word = next_token(line); *word; word = next_token(line)) {
    // Words that take a value; a value missing at the end of the line counts as absent.
    auto value = [&]() -> const char* {
      const char* v = next_token(line);
      return *v ? v : nullptr;
    };
    if (is_word(word, "ponder")) {
      w.ponder = true;
    } else if (is_word(word, "infinite")) {
      w.infinite = true;
    } else if (is_word(word, "searchmoves")) {
      w.searchmoves_given = true;
    } else if (is_word(word, "wtime")) {
      if (const char* v = value()) w.white_time = ms_to_us(v);
    } else if (is_word(word, "btime")) {
      if (const char* v = value()) w.black_time = ms_to_us(v);
    } else if (is_word(word, "winc")) {
      if (const char* v = value()) w.white_increment = ms_to_us(v);
    } else if (is_word(word, "binc")) {
      if (const char* v = value()) w.black_increment = ms_to_us(v);
    } else if (is_word(word, "depth")) {
      if (const char* v = value()) w.depth = std::max(int_value(v), 1);
    } else if (is_word(word, "movetime")) {
      if (const char* v = value()) {
        const int64_t ms = integer_value(v);
        w.movetime = ms > 1 ? ms_to_us(v) : 1000;
      }
    } else if (is_word(word, "movestogo")) {
      if (const char* v = value()) w.moves_to_go = int_value(v);
    } else if (is_word(word, "nodes")) {
      if (const char* v = value()) w.nodes = uint64_t(std::max<int64_t>(integer_value(v), 1));
    } else if (is_word(word, "mate")) {
      if (const char* v = value()) w.mate = std::max(int_value(v), 1);
    } else if (w.searchmoves_given) {
      // A word that names no move (a1a1 reads as the move code 0, which ends move lists;
      // "e2" as no move at all) is passed over, so that the moves after it still count.
      const board::Move m = board::move_from_word(p, word);
      const bool names_a_move = m != 0 && m != board::UNMATCHABLE_MOVE;
      if (names_a_move && int(w.searchmoves.size()) < search::MAX_SEARCHMOVES - 1) w.searchmoves.push_back(m);
    } else {
      io::uci_print("info string unknown go word ignored: %s\n", word);
    }
  }
  return w;
}

namespace {

// The limits of the go words and the clock, before any reduced level.
search::SearchLimits full_strength_limits(const board::Position& p, const GoWords& w, ClockDelays& delays) {
  search::SearchLimits limits;
  limits.depth = w.depth;
  limits.nodes = w.nodes;
  limits.mate = w.mate;
  limits.infinite = w.infinite;
  limits.ponder = w.ponder;
  limits.threads = search_thread_count();
  limits.time.hard_us = w.movetime;
  limits.searchmoves_given = w.searchmoves_given;
  limits.searchmoves = w.searchmoves;

  const int64_t own_time = p.white_to_move ? w.white_time : w.black_time;
  if (own_time == UNLIMITED_US) {
    limits.analysis = true;
    delays.forget_clock_search();
    return limits;
  }
  limits.analysis = false;
  const int64_t increment = p.white_to_move ? w.white_increment : w.black_increment;
  const int64_t clock = std::max<int64_t>(own_time, 0);
  // The engine's previous move was played from the position two plies back.
  const uint64_t key_two_plies_back = p.state - p.state_stack >= 2 ? p.state[-2].key : 0;
  const int64_t delay = delays.learn(key_two_plies_back, own_time);
  const int64_t reserve = delay_reserve_us(delay, plan_horizon(w.moves_to_go), clock);
  const int64_t overhead = int64_t(move_overhead_ms) * 1000;
  if (reserve > overhead && reserve != delays.reported_reserve_us) {
    io::uci_print("info string the front end's clock shows %" PRId64 " ms a move beyond the search: keeping %" PRId64
                  " ms off the clock\n",
                  delay / 1000, reserve / 1000);
    delays.reported_reserve_us = reserve;
  }
  limits.time = compute_time_budget(clock, w.moves_to_go, increment, search::ponder_option, std::max(overhead, reserve));
  // A ponder search's time on the clock starts at the ponderhit, which the engine cannot
  // date from the front end's side: it teaches nothing.
  if (w.ponder)
    delays.forget_clock_search();
  else
    delays.note_clock_search(p.state->key, own_time, increment, w.moves_to_go);
  return limits;
}

}  // namespace

search::SearchLimits go_limits(const board::Position& p, const GoWords& w, ClockDelays& delays) {
  search::SearchLimits limits = full_strength_limits(p, w, delays);
  apply_playing_level(limits, w, p);
  return limits;
}

void go_command(board::Position& p, char* line) {
  // Peek at the second word without cutting the line, which the parser reads whole.
  const char* rest = line;
  while (*rest && !is_blank(*rest)) ++rest;
  while (is_blank(*rest)) ++rest;
  if (std::strncmp(rest, "perft", 5) == 0 && (rest[5] == '\0' || is_blank(rest[5]))) {
    if (board::position_valid) perft_command(p, std::atoi(rest + 5));
    return;
  }
  const GoWords words = parse_go(p, line);
  const search::SearchLimits limits = go_limits(p, words, clock_delays());
  if (board::position_valid) start_search(p, limits);
}

}  // namespace shell
