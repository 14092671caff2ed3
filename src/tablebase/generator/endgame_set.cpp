/*
 * Answers what a position is worth from tables held in memory, and fills that memory one material
 * at a time. A lookup brings the board into canonical material order, finds the table and reads
 * the value at the board's node. Solving a material reads the tables of smaller ones through the
 * same lookup, so the order of solving matters. The consistency check recomputes each value from
 * its moves, independently of how the solver found it.
 */
#include "tablebase/generator/endgame_set.h"

#include <cstdio>
#include <cstdlib>

#include "tablebase/generator/endgame_values.h"
#include "tablebase/generator/node_space.h"
#include "tablebase/generator/retrograde.h"

namespace tablebase::gen {

const SolvedTable* EndgameSet::find(const Material& canonical) const {
  for (const auto& table : tables)
    if (table->space.material == canonical) return table.get();
  return nullptr;
}

uint8_t lookup_value(const EndgameSet& set, const EndgameBoard& b) {
  // Bare kings have no table, so they are answered before the search.
  if (b.count == 0) return VALUE_DRAW;
  const EndgameBoard c = canonical_material_board(b);
  const SolvedTable* table = set.find(material_of(c));
  if (!table) {
    std::fprintf(stderr, "quarnel-tbgen: %s is needed but was not solved\n",
                 material_name(material_of(c)).c_str());
    std::abort();
  }
  // The image must be taken first: a board that is not its own image has a node marked illegal,
  // not its value.
  return table->value[node_of(table->space, node_image(table->space, c))];
}

namespace {

// The value of the position after a move; after a double push the opponent's en-passant
// captures are weighed against the stored value of the position without that right.
uint8_t successor_value(const EndgameSet& set, const EndgameBoard& after) {
  const uint8_t stored = lookup_value(set, after);
  if (!has_legal_en_passant(after)) return stored;
  EndgameMove moves[MAX_GEN_MOVES];
  EndgameBoard next[MAX_GEN_MOVES];
  const int n = generate_moves(after, moves, next);
  uint8_t best = stored;
  for (int k = 0; k < n; ++k) {
    // A reply can itself be a double push, hence the recursion; it ends because each deeper level
    // needs another double push and a pawn has only one.
    const uint8_t v = value_for_mover(successor_value(set, next[k]));
    if (preference(v) > preference(best)) best = v;
  }
  return best;
}

}  // namespace

uint64_t count_inconsistent_nodes(const EndgameSet& set, const SolvedTable& table) {
  uint64_t failures = 0;
  EndgameMove moves[MAX_GEN_MOVES];
  EndgameBoard after[MAX_GEN_MOVES];
  for (uint64_t node = 0; node < table.space.count; ++node) {
    const uint8_t v = table.value[node];
    if (v == VALUE_ILLEGAL) continue;
    const EndgameBoard b = board_of(table.space, node);
    const int n = generate_moves(b, moves, after);
    uint8_t best = side_to_move_in_check(b) ? value_at_ply(0) : VALUE_DRAW;
    if (n) {
      // VALUE_UNKNOWN ranks at -10000, below even a loss at 252 plies (-748), so the first move
      // replaces it.
      best = VALUE_UNKNOWN;
      for (int k = 0; k < n; ++k) {
        // A reply that leaves the opponent lost in 2 plies (5) counts here as a win in 3 plies
        // (6).
        const uint8_t s = value_for_mover(successor_value(set, after[k]));
        if (preference(s) > preference(best)) best = s;
      }
    }
    failures += best != v;
  }
  return failures;
}

void solve_endings(EndgameSet& set, const std::vector<Material>& wanted, int threads,
                   const ProgressSink& progress) {
  const std::vector<Material> order = with_dependencies(wanted);
  int done = 0;
  for (const Material& m : order) {
    ++done;
    // The count has already moved on, so skipped materials still show in the progress numbers.
    if (set.find(m)) continue;
    auto table = solve_material(m, set, threads, progress);
    if (progress) {
      char line[200];
      std::snprintf(line, sizeof line,
                    "[%d/%zu] %s solved in %.1f s: %llu positions, %llu wins, %llu draws, %llu "
                    "losses, longest mate %d plies",
                    done, order.size(), material_name(m).c_str(), table->seconds,
                    (unsigned long long)table->legal, (unsigned long long)table->wins,
                    (unsigned long long)table->draws, (unsigned long long)table->losses,
                    table->longest_plies);
      progress(line);
    }
    // Added before the next material starts, because that one may look this table up. The
    // unique_ptr keeps earlier tables at their addresses when the vector grows.
    set.tables.push_back(std::move(table));
  }
}

}  // namespace tablebase::gen
