// The go command: "go perft N" counts leaf nodes; every other go line is parsed into the
// search limits and runs the search driver.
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
#include "shell/blanks.h"
#include "shell/command_loop.h"
#include "shell/commands.h"
#include "shell/control_flags.h"
#include "shell/main_position.h"
#include "shell/search_driver.h"
#include "shell/clock_delay.h"
#include "shell/time_control.h"

namespace shell {

namespace {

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

void parse_go(const board::Position& p, char* line) {
  depth_limit = NO_DEPTH_LIMIT;
  hard_limit_us = UNLIMITED_US;
  stop_requested = false;
  infinite_search = false;
  pondering = false;
  recheck_time = false;
  search::searchmoves_given = false;
  last_info_us = 0;
  node_limit = 0;
  mate_limit = 0;
  int64_t white_time = UNLIMITED_US, black_time = UNLIMITED_US;
  int64_t white_increment = 0, black_increment = 0;
  int moves_to_go = 0;
  int searchmoves_count = 0;

  next_token(line);  // "go", or whatever word began with those letters
  for (char* word = next_token(line); *word; word = next_token(line)) {
    // Words that take a value; a value missing at the end of the line counts as absent.
    auto value = [&]() -> const char* {
      const char* v = next_token(line);
      return *v ? v : nullptr;
    };
    if (is_word(word, "ponder")) {
      pondering = true;
    } else if (is_word(word, "infinite")) {
      infinite_search = true;
    } else if (is_word(word, "searchmoves")) {
      search::searchmoves_given = true;
    } else if (is_word(word, "wtime")) {
      if (const char* v = value()) white_time = ms_to_us(v);
    } else if (is_word(word, "btime")) {
      if (const char* v = value()) black_time = ms_to_us(v);
    } else if (is_word(word, "winc")) {
      if (const char* v = value()) white_increment = ms_to_us(v);
    } else if (is_word(word, "binc")) {
      if (const char* v = value()) black_increment = ms_to_us(v);
    } else if (is_word(word, "depth")) {
      if (const char* v = value()) depth_limit = std::max(int_value(v), 1);
    } else if (is_word(word, "movetime")) {
      if (const char* v = value()) {
        const int64_t ms = integer_value(v);
        hard_limit_us = ms > 1 ? ms_to_us(v) : 1000;
      }
    } else if (is_word(word, "movestogo")) {
      if (const char* v = value()) moves_to_go = int_value(v);
    } else if (is_word(word, "nodes")) {
      if (const char* v = value()) node_limit = uint64_t(std::max<int64_t>(integer_value(v), 1));
    } else if (is_word(word, "mate")) {
      if (const char* v = value()) mate_limit = std::max(int_value(v), 1);
    } else if (search::searchmoves_given) {
      // Not checked: a word that names no legal move simply matches no root move.
      if (searchmoves_count < search::MAX_SEARCHMOVES - 1)
        search::searchmoves_list[searchmoves_count++] = board::move_from_text(p, word);
    } else {
      io::uci_print("info string unknown go word ignored: %s\n", word);
    }
  }

  soft_limit_us = UNLIMITED_US;
  three_quarter_limit_us = UNLIMITED_US;
  easy_move_limit_us = UNLIMITED_US;
  const int64_t own_time = p.white_to_move ? white_time : black_time;
  if (own_time == UNLIMITED_US) {
    search::analysis_mode = true;
    forget_clock_search();
  } else {
    increment_us = p.white_to_move ? white_increment : black_increment;
    // The engine's previous move was played from the position two plies back.
    const uint64_t key_two_plies_back = p.state - p.state_stack >= 2 ? p.state[-2].key : 0;
    const int64_t unseen = unseen_delay_us(key_two_plies_back, own_time);
    allocate_time(std::max<int64_t>(own_time, 0), moves_to_go, unseen);
    // A ponder search's time on the clock starts at the ponderhit, which the engine cannot
    // date from the front end's side: it teaches nothing.
    if (pondering)
      forget_clock_search();
    else
      note_clock_search(p.state->key, own_time, increment_us, moves_to_go);
    search::analysis_mode = false;
  }
  if (search::searchmoves_given) search::searchmoves_list[searchmoves_count] = 0;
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
  parse_go(p, line);
  if (board::position_valid) start_search(p);
}

}  // namespace shell
