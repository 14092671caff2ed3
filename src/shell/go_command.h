// The go parser: the words of a go line, and the search limits they make with the engine's
// options and the front end's clock delays.
#pragma once

#include <cstdint>
#include <vector>

#include "board/position.h"
#include "search/search_control.h"
#include "shell/clock_delay.h"
#include "shell/time_control.h"

namespace shell {

// The words of a go line as given (times in microseconds).
struct GoWords {
  int64_t white_time = UNLIMITED_US, black_time = UNLIMITED_US;
  int64_t white_increment = 0, black_increment = 0;
  int moves_to_go = 0;
  int64_t movetime = UNLIMITED_US;  // at least a millisecond when given
  int depth = search::NO_DEPTH_LIMIT;
  uint64_t nodes = 0;
  int mate = 0;
  bool infinite = false, ponder = false;
  bool searchmoves_given = false;
  // The searchmoves words that name a move of the position (coordinate text, not checked for
  // legality: a move that is not legal matches no root move); a word that names no move at
  // all is skipped.  At most MAX_SEARCHMOVES - 1.
  std::vector<board::Move> searchmoves;
};

// Parses the whole go line (its first word, "go" itself, is skipped), tokenising it in
// place.  Words it does not know are reported in an info string line and otherwise ignored.
GoWords parse_go(const board::Position& p, char* line);

// The limits of the search the words ask for at p: the side to move's clock, when given, is
// planned (with Move Overhead, or the delay the front end's clocks showed on the engine's
// last moves when that is larger) and replaces a movetime of the same line, and the search
// then runs in game mode; without it the search is analysis.  The clock delays learn from
// the previous move and note this one.  A reduced playing level (strength_level.h) adds its
// part.
search::SearchLimits go_limits(const board::Position& p, const GoWords& words, ClockDelays& delays);

}  // namespace shell
