/*
 * Runs worker processes that finish games in no fixed order and writes those games to the file
 * strictly by index. Each worker holds one game at a time and gets the next index as soon as it
 * hands one in. A finished game waits in a map until all earlier ones are written. The counting
 * function supplies the starting index and position count, so a resumed run goes on where the file
 * ends.
 */
#include "generation.h"

#include <unistd.h>

#include <filesystem>
#include <map>

#include "progress.h"
#include "worker_pool.h"

namespace datagen {

bool generate(const SelfPlaySettings& settings, const GenerationPlan& plan, std::string& error) {
  WorkerPool pool;
  if (!pool.start(plan.workers, settings, error)) return false;
  Progress progress(plan.target_positions, plan.games_before, plan.positions_before, plan.workers, plan.quiet);
  uint64_t next_index = plan.games_before, next_to_write = plan.games_before;
  uint64_t positions = plan.positions_before;
  for (int w = 0; w < pool.size(); ++w)
    if (!pool.assign(w, next_index++, error)) return false;

  // Games finished ahead of an earlier index wait here for it.
  std::map<uint64_t, PlayedGame> waiting;
  std::vector<FinishedGame> finished;
  bool ok = true;
  while (ok && positions < plan.target_positions) {
    finished.clear();
    ok = pool.collect(finished, 200, error);
    for (FinishedGame& f : finished) {
      waiting.emplace(f.index, std::move(f.played));
      // After a failure no new game is handed out, but games already collected still go through
      // the writing step below.
      if (ok) ok = pool.assign(f.worker, next_index++, error);
    }
    std::vector<training::Game> batch;
    // Stops at the first gap or at the target. With 6 next and 7 and 8 waiting, nothing is written
    // until 6 arrives, then all three go in one batch. Games waiting beyond the target are
    // dropped.
    for (auto it = waiting.find(next_to_write); it != waiting.end() && positions < plan.target_positions;
         it = waiting.find(++next_to_write)) {
      positions += it->second.game.moves.size();
      progress.add(it->second);
      batch.push_back(std::move(it->second.game));
      waiting.erase(it);
    }
    std::string write_error;
    if (!batch.empty() && !training::append_games(plan.out, batch, write_error)) {
      error = write_error;
      ok = false;
    }
    progress.tick();
  }
  pool.stop();
  progress.finish();
  return ok;
}

bool count_existing_games(const std::string& path, uint64_t& games, uint64_t& positions, std::string& note,
                          std::string& error) {
  games = positions = 0;
  std::error_code missing;
  if (!std::filesystem::exists(path, missing) || std::filesystem::file_size(path, missing) == 0) return true;
  training::GameReader reader;
  if (!reader.open(path, error)) return false;
  uint64_t moves = 0;
  while (reader.skip(moves, error)) positions += moves;
  games = reader.games_read();
  if (error.empty()) return true;
  if (!reader.cut_short()) return false;
  note = path + ": " + error + "; cut back to its " + std::to_string(games) + " whole games";
  // The reader's offset is used as the end of the last whole game, so the next append starts on a
  // game boundary.
  if (::truncate(path.c_str(), off_t(reader.offset())) != 0) {
    error = "cannot cut " + path + " back to its whole games";
    return false;
  }
  error.clear();
  return true;
}

}  // namespace datagen
