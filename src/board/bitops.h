// Bit operations on bitboards.
#pragma once

#include <bit>

#include "board/types.h"

namespace board {

inline int popcount(Bitboard b) { return std::popcount(b); }

// Index of the lowest set bit; 63 for an empty set.
inline Square lowest_square(Bitboard b) { return b ? std::countr_zero(b) : 63; }

// Index of the highest set bit; 0 for an empty set.
inline Square highest_square(Bitboard b) { return b ? 63 - std::countl_zero(b) : 0; }

inline Bitboard clear_lowest(Bitboard b) { return b & (b - 1); }

// Loop over the squares of a set: for (Bitboard b = set; b; b = clear_lowest(b)) { s = lowest_square(b); }
inline Square pop_lowest(Bitboard& b) {
  Square s = std::countr_zero(b);
  b &= b - 1;
  return s;
}

}  // namespace board
