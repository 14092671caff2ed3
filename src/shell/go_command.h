// The go parser: the words of a go line become the limits of time_control.h, the search
// mode and the searchmoves list.
#pragma once

#include "board/position.h"

namespace shell {

// Parses the whole go line (its first word, "go" itself, is skipped), tokenising it in
// place.  Resets every limit first; the clock of the side to move, when given, replaces a
// movetime of the same line by the time allocation and ends analysis mode.  Words it does
// not know are reported in an info string line and otherwise ignored.
void parse_go(const board::Position& p, char* line);

}  // namespace shell
