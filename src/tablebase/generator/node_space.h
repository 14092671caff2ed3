// The generator's numbering of the positions of one material: side to move, White's king
// (brought by a board symmetry into a1-d1-d4, or onto files a-d with pawns), Black's king and
// each piece's square.  Positions that are symmetric images of each other share one node.
#pragma once

#include <cstdint>

#include "tablebase/generator/endgame_board.h"
#include "tablebase/generator/endgame_material.h"

namespace tablebase::gen {

struct NodeSpace {
  Material material;
  bool pawns = false;
  int king_slots = 0;   // places of White's king: 10 pawnless, 32 with pawns
  uint64_t count = 0;   // 2 sides * king_slots * 64 * 64^pieces
};

NodeSpace make_node_space(const Material& m);

// The symmetric image of a board (of this material, in material order) that has a node.  A
// position's image is the same for every board of its symmetry class.
EndgameBoard node_image(const NodeSpace& space, const EndgameBoard& b);
// The node of a board that already is its node image (the en-passant file is not part of it).
uint64_t node_of(const NodeSpace& space, const EndgameBoard& image);
// The board of a node; ep_file -1.
EndgameBoard board_of(const NodeSpace& space, uint64_t node);

// Every image of the board under the material's symmetries (8 pawnless, 2 with pawns), the
// board itself first; duplicates included.  Returns the count.
int symmetric_images(const NodeSpace& space, const EndgameBoard& b, EndgameBoard images[8]);

}  // namespace tablebase::gen
