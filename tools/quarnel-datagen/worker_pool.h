// The processes that play the games: one per processor, each forked from the generator
// after the engine's tables are built (the search keeps its state in globals, so each game
// in flight needs a process of its own), playing the game indices it is sent one at a time
// and sending each game back whole through a pipe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "self_play.h"

namespace datagen {

struct FinishedGame {
  int worker;
  uint64_t index;
  PlayedGame played;
};

class WorkerPool {
 public:
  ~WorkerPool() { stop(); }

  // Forks `count` workers that play with the settings.  False with a reason when a pipe
  // or a process cannot be had (the workers started so far are stopped).
  bool start(int count, const SelfPlaySettings& settings, std::string& error);
  int size() const { return int(workers_.size()); }
  // Sends the worker the index of the next game to play.
  bool assign(int worker, uint64_t index, std::string& error);
  // Waits up to timeout_ms for finished games and appends them to finished.  False with a
  // reason when a worker has ended (it cannot have finished its game).
  bool collect(std::vector<FinishedGame>& finished, int timeout_ms, std::string& error);
  // Ends every worker at once (their games in flight are not needed) and reaps them.
  void stop();

 private:
  struct Worker {
    pid_t pid = -1;
    int requests = -1;  // the generator writes game indices here
    int results = -1;   // and reads the finished games from here
    std::vector<uint8_t> received;
  };
  std::vector<Worker> workers_;
};

}  // namespace datagen
