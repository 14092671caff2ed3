#include "search_move.h"

#include "search/fixed_depth.h"

namespace datagen {

SearchAnswer search_move(const board::Position& game, uint64_t nodes) {
  search::SearchLimits limits;
  limits.nodes = nodes;
  limits.analysis = false;
  limits.threads = 1;
  const search::SearchResult r = search::run_search(game, limits);
  return {r.best_move, r.score, r.nodes};
}

}  // namespace datagen
