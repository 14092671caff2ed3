// A run of the generator: the workers play games by index, and the games are appended to
// the file whole and in index order until it holds the target's positions, so that the
// file depends on the seed alone, not on the number of workers or on where a run stopped.
#pragma once

#include <cstdint>
#include <string>

#include "self_play.h"

namespace datagen {

struct GenerationPlan {
  std::string out;
  uint64_t target_positions = 0;
  // What the file holds already: the run goes on with game index games_before.
  uint64_t games_before = 0;
  uint64_t positions_before = 0;
  int workers = 1;
  bool quiet = false;
};

// False with a reason when a worker fails or the file cannot be written; the games
// written before stay in the file.
bool generate(const SelfPlaySettings& settings, const GenerationPlan& plan, std::string& error);

// How many games and positions a game file holds, for a run that goes on with it.  A file
// cut inside its last game (a run stopped while it wrote) is cut back to its whole games,
// which `note` then says.  False with a reason when the file is not a game file or a game
// in it is damaged.
bool count_existing_games(const std::string& path, uint64_t& games, uint64_t& positions, std::string& note,
                          std::string& error);

}  // namespace datagen
