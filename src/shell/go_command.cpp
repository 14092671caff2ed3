// The go command.  For now only "go perft N" does anything; the go parser (limits and time
// control) and the search driver take every other go line once they exist.
#include <cstdlib>
#include <cstring>

#include "board/setup.h"
#include "shell/commands.h"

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

void perft_command(board::Position& p, int depth);

}  // namespace

void go_command(board::Position& p, char* line) {
  next_token(line);  // "go" itself, or whatever word begins with those letters
  char* word = next_token(line);
  if (std::strcmp(word, "perft") == 0) {
    if (board::position_valid) perft_command(p, std::atoi(next_token(line)));
    return;
  }
}

namespace {
void perft_command(board::Position&, int) {}
}  // namespace

}  // namespace shell
