// Loading training positions from the generator's game files: each game is read, set up
// from its packed start and replayed through the position filters.
#pragma once

#include <string>
#include <vector>

#include "nnue/training/position_filter.h"

namespace training {

// Appends the kept positions of every game of the file and adds to the counts.  A file the
// reader refuses (not a game file, a game cut short, an illegal move) stops the load with
// its reason; the positions of the games before it stay appended.
bool load_game_file(const std::string& path, const PositionFilters& filters, std::vector<TrainingPosition>& out,
                    FilterCounts& counts, std::string& error);

}  // namespace training
