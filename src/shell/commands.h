// The command handlers the dispatcher calls, each owned by its own file.
#pragma once

#include "board/position.h"

namespace shell {

// The whole go line (its first word is skipped).  Runs perft for "go perft N"; otherwise the
// go parser and the search driver take the line.  Called only while no search is running.
void go_command(board::Position& p, char* line);

// The d command: the board as a diagram, its FEN and its key.
void print_board_command(const board::Position& p);

// The uci command: identification and option lines, then uciok.
void uci_reply();

// setoption: the text after "setoption name ".
void set_option(char* text);

// benchmark: the sixteen test positions, each searched with the go text.
void run_benchmark(board::Position& p, char* go_text);

}  // namespace shell
