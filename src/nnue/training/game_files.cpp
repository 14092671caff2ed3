/*
 * Reads one game file through GameReader and replays its games into collect_positions, with one
 * position and state stack reused for the whole file.
 */
#include "nnue/training/game_files.h"

#include <cstdlib>

namespace training {

bool load_game_file(const std::string& path, const PositionFilters& filters, std::vector<TrainingPosition>& out,
                    FilterCounts& counts, std::string& error) {
  GameReader reader;
  if (!reader.open(path, error)) return false;
  board::Position p{};
  board::PositionState* stack = board::allocate_state_stack();
  board::attach_state_stack(p, stack);
  Game game;
  bool ok = true;
  while (reader.next(game, error)) {
    if (!unpack_position(game.start, p, error)) {
      ok = false;
      break;
    }
    collect_positions(p, game.moves, game.result, filters, counts, out);
  }
  std::free(stack);
  // next returns false at the end of the file as well as on a fault; only the text tells them
  // apart.
  if (!error.empty()) error = path + ": " + error;
  return ok && error.empty();
}

}  // namespace training
