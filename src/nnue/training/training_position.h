// One training position as the trainer keeps it in memory: the pieces in 24 bytes, the
// search's score and the game's result, both from the side to move's view; 32 bytes, so
// that 100 million positions take 3.2 GB.  The network's features are derived from it
// batch by batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/position.h"
#include "nnue/architecture.h"

namespace training {

struct TrainingPosition {
  uint64_t occupied;      // bit s set when square s (a1 = 0) holds a piece
  uint8_t pieces[16];     // a 4-bit code per occupied square in ascending order, the first in
                          // the low half: colour * 8 + feature kind (pawn 0 ... king 5)
  int16_t score;          // centipawns, side to move's view
  uint8_t result;         // side to move's view: 0 loss, 1 draw, 2 win
  uint8_t black_to_move;  // 1 when Black is to move
  uint8_t unused[4];
};
static_assert(sizeof(TrainingPosition) == 32);

// The position's pieces with the score and result given (result: 0 loss, 1 draw, 2 win for
// the side to move).
TrainingPosition make_training_position(const board::Position& p, int score, int result);

// The active features of both views, the side to move's first: writes the count (the
// number of pieces, the same for both views) and fills us[] and them[] (room for
// MAX_ACTIVE_FEATURES each).
int active_features(const TrainingPosition& t, uint16_t* us, uint16_t* them);

// Puts the positions into an order drawn from the seed: positions of one game lie side by
// side as they are loaded, and a mini-batch of them would teach one game at a time.
void shuffle_positions(std::vector<TrainingPosition>& positions, uint64_t seed);

// A fingerprint of the positions and their order, by which a resumed run knows it has the
// data it was started with.
uint64_t positions_fingerprint(const std::vector<TrainingPosition>& positions);

}  // namespace training
