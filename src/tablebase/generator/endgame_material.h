// Material combinations of the generator: the pieces besides the kings in a fixed order
// (White's first, each side's by descending kind), the canonical side of a combination, the
// endings a combination's captures and promotions lead to, and their names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/generator/endgame_board.h"

namespace tablebase::gen {

struct Material {
  uint8_t count = 0;
  uint8_t code[MAX_GEN_PIECES] = {0, 0, 0};
  bool operator==(const Material&) const = default;
};

// Sorts codes into material order.
Material make_material(const uint8_t* codes, int count);
Material material_of(const EndgameBoard& b);
// The same pieces with the colours exchanged.
Material colour_flipped(const Material& m);
// One of a combination and its colour-exchanged twin is canonical: the one whose White is at
// least as strong (more pieces, then higher kinds).  Both sides of a symmetric combination
// are the same material.
bool is_canonical(const Material& m);
bool has_pawns(const Material& m);
int pawn_count(const Material& m);
int men(const Material& m);  // kings included

// A board of the material arranged in material order; when the combination is not canonical
// the colours are exchanged and the board turned upside down first.
EndgameBoard canonical_material_board(const EndgameBoard& b);

// "KQKR": White's letters after the first K, Black's after the second.
std::string material_name(const Material& m);
// Reads a name of that form (either case); false for unknown letters or too many pieces.
bool parse_material(const std::string& name, Material& m);

// The combinations that captures and promotions lead to (canonical, without the bare kings).
std::vector<Material> successor_materials(const Material& m);
// Every canonical combination of at most `max_men` men (kings included, at least three).
std::vector<Material> all_materials(int max_men);
// The combinations and all they depend on, canonical, each after its dependencies.
std::vector<Material> with_dependencies(const std::vector<Material>& wanted);

}  // namespace tablebase::gen
