// Leaf-node counts of the legal move tree (perft), for testing the generators, make/unmake
// and the attack information, and for `go perft`.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "board/position.h"

namespace board {

// How the moves of the last ply are found legal.  Counted: from the attack information of
// the position before them (pins, attacked squares), without making them; en-passant
// captures, whose legality that cannot tell, are made.  Made: every move is made, and
// rejected when the mover's king is attacked afterwards, as in the search.
enum class PerftLeaves { Counted, Made };

// Number of leaf nodes of the legal move tree of the given depth (1 for depth 0).  Every
// interior move is made and tested with compute_attacks, as the search tests its moves.
// The position is left as it was; its moves are uncounted (no node count, no search poll).
uint64_t perft(Position& p, int depth, PerftLeaves leaves = PerftLeaves::Counted);

// Asked every few thousand moves of a long count whether it is to go on (a count that serves
// its controller's input meanwhile); false ends it early.
using PerftKeepGoing = bool (*)();

// The count below each legal root move, in generation order.
std::vector<std::pair<Move, uint64_t>> perft_divide(Position& p, int depth,
                                                    PerftLeaves leaves = PerftLeaves::Counted);

// The same for a count that keep_going may end early.  It is then partial: its moves are
// those begun, the last one counted only in part.
struct PerftDivision {
  std::vector<std::pair<Move, uint64_t>> counts;
  bool partial = false;
};
PerftDivision perft_divide_while(Position& p, int depth, PerftKeepGoing keep_going,
                                 PerftLeaves leaves = PerftLeaves::Counted);

}  // namespace board
