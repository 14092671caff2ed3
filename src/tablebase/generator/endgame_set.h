// The solved endings held in memory: one value per node of each material, the lookup of any
// position's value through them, and the driver that solves a list of endings with all they
// depend on.  The generator's output and the tests' reference both read from here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tablebase/generator/endgame_board.h"
#include "tablebase/generator/endgame_material.h"
#include "tablebase/generator/node_space.h"

namespace tablebase::gen {

struct SolvedTable {
  NodeSpace space;
  std::vector<uint8_t> value;  // per node (endgame_values.h)
  // Statistics for the progress report.
  uint64_t legal = 0, wins = 0, draws = 0, losses = 0;
  int longest_plies = -1;  // plies to mate of the longest decided position
  double seconds = 0;
};

struct EndgameSet {
  std::vector<std::unique_ptr<SolvedTable>> tables;  // each after those it depends on
  const SolvedTable* find(const Material& canonical) const;
};

// The value of a legal position without an en-passant right, of any material in the set (the
// bare kings are a draw).  Aborts with a message when the material was not solved: the
// generator solves dependencies first, so this is a programming error.
uint8_t lookup_value(const EndgameSet& set, const EndgameBoard& b);

// Checks every node of a solved table against its moves: its value must be the best of the
// values its moves lead to (a position after a double push that allows an en-passant capture
// taken with that capture among its replies), a mate or a stalemate.  Returns the number of
// nodes that fail; 0 for a sound table.
uint64_t count_inconsistent_nodes(const EndgameSet& set, const SolvedTable& table);

// Progress lines ("KQKR: 5242880 nodes ...") go here; may be empty.
using ProgressSink = std::function<void(const std::string&)>;

// Solves the materials (each with all it depends on, in order) into the set, skipping those
// already there.  `threads` workers share each solve.
void solve_endings(EndgameSet& set, const std::vector<Material>& wanted, int threads,
                   const ProgressSink& progress);

}  // namespace tablebase::gen
