// nnue/accumulator.h: the first layer's output for both views of one position, computed
// from scratch or from the position before the last move, and the output layer on it.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "nnue/architecture.h"
#include "nnue/features.h"
#include "nnue/network.h"

namespace nnue {

// Never reached by a network score: scores beyond it belong to tablebase results and mates,
// which the search takes as final (an evaluation beyond +-15000 counts as exact).
constexpr int NETWORK_SCORE_LIMIT = 10000;

struct alignas(64) Accumulator {
  int16_t values[2][HIDDEN];  // by view: White's, Black's
  // The position the values belong to (its key) under which network (network_id); 0 is no
  // network, so a zeroed entry belongs to nothing.
  uint64_t key;
  uint32_t network_id;
};

// The values of p's position: each view's bias plus the rows of every piece.
void refresh(const Network& net, const board::Position& p, Accumulator& acc);

// to = from with the change applied (forwards: the position after the move from the one
// before) or taken back (the position before from the one after).
enum class Direction { FORWARDS, BACKWARDS };
void apply_change(const Network& net, const MoveChange& change, Direction direction, const Accumulator& from,
                  Accumulator& to);

// The network's score from the view of the side to move `us`, in centipawns, within
// +-NETWORK_SCORE_LIMIT.
int output(const Network& net, const Accumulator& acc, board::Color us);

// The network's score of p for the side to move, computed from scratch without any stack.
int score_from_scratch(const Network& net, const board::Position& p);

}  // namespace nnue
