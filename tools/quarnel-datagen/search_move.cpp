#include "search_move.h"

#include "search/fixed_depth.h"

namespace datagen {

namespace {

// A budget of a few thousand nodes ends the search at 6 to 10 plies.  A search that finds a
// mate at once, or has a single line, goes on deepening while it makes hardly any moves,
// and from about 50 plies on each iteration takes longer than the one before without
// reaching the budget (one mate in one took 0.1 s to 60 plies and 0.7 s to 67): it ends
// here instead.  In 40,000 searches of 5,000 nodes, 12 reached this depth.
constexpr int MAX_PLIES = 32;

}  // namespace

SearchAnswer search_move(const board::Position& game, uint64_t nodes) {
  search::SearchLimits limits;
  limits.nodes = nodes;
  limits.depth = MAX_PLIES;
  limits.analysis = false;
  limits.threads = 1;
  const search::SearchResult r = search::run_search(game, limits);
  return {r.best_move, r.score, r.nodes};
}

}  // namespace datagen
