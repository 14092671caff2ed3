/*
 * Streams a game file through the reader, holding one game at a time, and prints totals even when
 * reading stops early. They then cover the games before the fault.
 */
#include "check_file.h"

#include <cstdio>

#include "nnue/training/game_record.h"

namespace datagen {

bool check_game_file(const std::string& path, std::string& error) {
  training::GameReader reader;
  if (!reader.open(path, error)) return false;
  // Indexed by the GameResult value, so those values must stay within 0 to 2.
  uint64_t positions = 0, results[3] = {};
  training::Game game;
  while (reader.next(game, error)) {
    positions += game.moves.size();
    ++results[int(game.result)];
  }
  const uint64_t games = reader.games_read();
  const auto share = [&](training::GameResult r) { return games ? 100.0 * double(results[int(r)]) / double(games) : 0.0; };
  std::printf("%s: %llu games, %llu positions, %llu bytes; White %.1f %%, draws %.1f %%, Black %.1f %%\n",
              path.c_str(), static_cast<unsigned long long>(games), static_cast<unsigned long long>(positions),
              static_cast<unsigned long long>(reader.offset()), share(training::GameResult::WHITE_WINS),
              share(training::GameResult::DRAW), share(training::GameResult::BLACK_WINS));
  // The loop ends alike at the end of the file and at a fault; only the error text tells them
  // apart.
  return error.empty();
}

}  // namespace datagen
