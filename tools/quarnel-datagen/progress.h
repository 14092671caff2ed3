// What the generator tells on standard error while it runs: a progress line (games,
// positions, positions per second, time left to the target), and at the end what the
// games were like (how they ended, their results, the nodes of a search).
#pragma once

#include <cstdint>

#include "self_play.h"

namespace datagen {

class Progress {
 public:
  // target: the positions the file is to hold; before: the games and positions it held.
  Progress(uint64_t target, uint64_t games_before, uint64_t positions_before, int workers, bool quiet);

  // A game written to the file.
  void add(const PlayedGame& g);
  // Writes the progress line when it is due (every second on a terminal, where it is
  // rewritten in place, else every ten seconds).
  void tick();
  // The last progress line and the summary of this run's games.
  void finish();

 private:
  void write_line(const char* end);
  double seconds() const;

  uint64_t target_, games_, positions_, games_before_, positions_before_;
  int workers_;
  bool quiet_, terminal_;
  int64_t start_us_, last_line_us_;
  uint64_t endings_[training::ENDING_KINDS] = {};
  uint64_t results_[3] = {};
  uint64_t nodes_ = 0, searches_ = 0, openings_refused_ = 0;
};

}  // namespace datagen
