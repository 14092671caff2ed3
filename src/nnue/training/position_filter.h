// Which positions of a recorded game the trainer learns from.  A game is replayed from its
// start position; a position is kept when it is quiet and its score means what the
// network is meant to learn: late enough in the game that the random opening moves are
// behind it, not in check, the move played from it neither a capture nor a promotion, and
// its score neither a mate score nor beyond a bound.
#pragma once

#include <cstdint>
#include <vector>

#include "board/position.h"
#include "nnue/training/game_record.h"
#include "nnue/training/training_position.h"

namespace training {

struct PositionFilters {
  int min_ply = 16;        // counted from the game's start record
  int max_score = 3000;    // kept when |score| < max_score
};

// What the filters dropped, each position counted under the first filter that drops it,
// in the order of the fields.
struct FilterCounts {
  uint64_t games = 0;
  uint64_t positions = 0;  // every position of every game
  uint64_t mate_score = 0;
  uint64_t large_score = 0;
  uint64_t early_ply = 0;
  uint64_t in_check = 0;
  uint64_t capture_or_promotion = 0;
  uint64_t kept = 0;

  FilterCounts& operator+=(const FilterCounts& o);
};

// Replays the moves from p, which holds the game's start position (and is left at its end),
// and appends every position that passes the filters, with its score and the game's result
// from its side to move's view.  The moves must be legal, as the game reader has checked.
void collect_positions(board::Position& p, const std::vector<RecordedMove>& moves, GameResult result,
                       const PositionFilters& filters, FilterCounts& counts,
                       std::vector<TrainingPosition>& out);

}  // namespace training
