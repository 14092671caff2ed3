// The go command.  For now only "go perft N" does anything; the go parser (limits and time
// control) and the search driver take every other go line once they exist.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "board/perft.h"
#include "board/setup.h"
#include "io/output.h"
#include "shell/commands.h"
#include "shell/move_text.h"

namespace shell {

namespace {

// The next blank-delimited word of line as a NUL-terminated token (cut in place).
char* next_token(char*& line) {
  while (*line == ' ') ++line;
  char* word = line;
  while (*line && *line != ' ') ++line;
  if (*line) *line++ = '\0';
  return word;
}

// One line per legal root move in generation order, an empty line, then the total.
void perft_command(board::Position& p, int depth) {
  uint64_t total = depth <= 0 ? 1 : 0;  // the empty tree still has its root
  char text[MOVE_TEXT_SIZE];
  for (const auto& [move, count] : board::perft_divide(p, depth)) {
    io::uci_print("%s: %" PRIu64 "\n", move_to_text(move, text), count);
    total += count;
  }
  io::uci_print("\nNodes searched: %" PRIu64 "\n", total);
}

}  // namespace

void go_command(board::Position& p, char* line) {
  next_token(line);  // "go" itself, or whatever word begins with those letters
  char* word = next_token(line);
  if (std::strcmp(word, "perft") == 0) {
    if (board::position_valid) perft_command(p, std::atoi(next_token(line)));
    return;
  }
  // Every other go line: the go parser sets the limits, then, with position_valid, the
  // search driver runs on the position.
}

}  // namespace shell
