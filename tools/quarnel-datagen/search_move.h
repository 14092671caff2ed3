// The one call from the generator into the engine's search: a search of a game's current
// position on one thread with a budget of nodes (and a depth it never reaches but in
// degenerate positions), in game mode (the variant the engine plays games with, not the
// analysis one), leaving the search's tables as it wrote them.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace datagen {

struct SearchAnswer {
  board::Move move;  // 0 only when the position has no legal move
  int score;         // side to move's view, mate scores as the search gives them
  uint64_t nodes;    // what the search spent
};

// game: a record whose state stack holds the game up to the position to search.
SearchAnswer search_move(const board::Position& game, uint64_t nodes);

}  // namespace datagen
