// Position numbering inside a tablebase: the board symmetries, the two king-pair tables, the
// combination numbers of identical pieces, the slot ranges of a table and the position
// number of pieces already arranged in a table's slot order.  Both tablebase families and the
// generator number positions through these functions, so the files and the probes agree by
// construction.
//
// A position is always numbered from the side to move's point of view: with Black to move the
// colours are exchanged and the board is turned upside down.  Pawnless tables use all eight
// symmetries of the board; tables with pawns (or blocked pairs) only the left-right mirror.
#pragma once

#include <array>
#include <cstdint>

#include "tablebase/naming.h"

namespace tablebase {

// ---------------------------------------------------------------------------------------
// Board symmetries (square = 8 * rank + file)

constexpr int mirror_square(int s) { return s ^ 7; }
constexpr int flip_square(int s) { return s ^ 56; }
constexpr int transpose_square(int s) { return ((s & 7) << 3) | (s >> 3); }

// Pawnless symmetry t (0-7): mirror when t has 4, then flip when it has 2, then transpose
// when it has 1.
constexpr int apply_symmetry(int t, int s) {
  if (t & 4) s = mirror_square(s);
  if (t & 2) s = flip_square(s);
  if (t & 1) s = transpose_square(s);
  return s;
}
// Pawn symmetry u (0-3): 1 flips (Black to move), 2 mirrors.
constexpr int apply_pawn_symmetry(int u, int s) {
  if (u & 1) s = flip_square(s);
  if (u & 2) s = mirror_square(s);
  return s;
}

// The symmetry that brings the other king `a` into the triangle a1-d1-d4 and, when it lands
// on the diagonal, the side to move's king `b` on or below the long diagonal.
constexpr int pawnless_symmetry(int b, int a) {
  int t = 0;
  if ((a & 7) >= 4) t += 4, a = mirror_square(a), b = mirror_square(b);
  if ((a >> 3) >= 4) t += 2, a = flip_square(a), b = flip_square(b);
  const int af = a & 7, ar = a >> 3, bf = b & 7, br = b >> 3;
  if (af < ar || (af == ar && bf < br)) t += 1;
  return t;
}

// ---------------------------------------------------------------------------------------
// King pairs, indexed [side to move's king][other king] after the symmetry; -1 for a pair
// that does not occur (equal or adjacent squares, or a pair the symmetry never produces).

constexpr int PAWNLESS_KING_PAIRS = 462;
constexpr int PAWN_KING_PAIRS = 1806;

namespace detail {

constexpr bool kings_apart(int a, int b) {
  const int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
  return (df > 1 || df < -1 || dr > 1 || dr < -1);
}

// Numbered in the order of the other king a' (outer loop), then b' (inner loop).
template <bool Pawns>
constexpr std::array<std::array<int16_t, 64>, 64> build_king_pairs() {
  std::array<std::array<int16_t, 64>, 64> table{};
  for (auto& row : table) row.fill(-1);
  int next = 0;
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      if (!kings_apart(a, b)) continue;
      const int af = a & 7, ar = a >> 3;
      if (Pawns) {
        if (af >= 4) continue;
      } else {
        if (af >= 4 || ar > af) continue;  // a' in a1, b1, c1, d1, b2, c2, d2, c3, d3, d4
        if (af == ar && (b & 7) < (b >> 3)) continue;
      }
      table[b][a] = int16_t(next++);
    }
  return table;
}

}  // namespace detail

inline constexpr auto pawnless_king_pair = detail::build_king_pairs<false>();
inline constexpr auto pawn_king_pair = detail::build_king_pairs<true>();

// ---------------------------------------------------------------------------------------
// Combination numbers of identical pieces on distinct squares (given in any order).

uint64_t binomial(int n, int k);
uint64_t pair_number(int s0, int s1);
uint64_t triple_number(int s0, int s1, int s2);
uint64_t quadruple_number(int s0, int s1, int s2, int s3);

// ---------------------------------------------------------------------------------------
// Table shapes

// How identical neighbouring slots are counted as one combination.
enum class Grouping : uint8_t {
  SEPARATE,     // no three alike; pairs as the flags say
  FOUR_ALIKE,   // slots 0-3
  FIRST_THREE,  // slots 0-2
  LAST_THREE,   // slots 1-3 (TotalBase only)
};

struct TableShape {
  uint8_t codes[MAX_SLOTS];
  uint64_t ranges[MAX_SLOTS];  // after grouping
  uint64_t product;            // ranges[0] * ... * ranges[3]
  Grouping grouping;
  bool pair01, pair12, pair23;  // pairs counted as one combination (SEPARATE only)
  bool has_pawns;
  uint32_t king_pairs;  // 462 pawnless, 1806 with pawns
  uint64_t size;        // product * king_pairs positions
};

// TotalBase slot ranges: any three or four alike, or pairs of neighbours.
TableShape make_totalbase_shape(const uint8_t codes[MAX_SLOTS]);
// TripleBase slot ranges: only slots 0-2 are grouped; slot 3 keeps its own range.
TableShape make_triplebase_shape(const uint8_t codes[MAX_SLOTS]);

// ---------------------------------------------------------------------------------------
// Position numbers

// The position number of a position whose pieces stand in the table's slot order:
// squares[k] is the board square of the piece in slot k as the position has it (a blocked
// pair on its white pawn's square; unused slots ignored), stm_king and other_king the kings
// of the side to move and of the other side.  False when the king pair does not occur or a
// square lies outside its slot's range.
bool totalbase_position_number(const TableShape& shape, const int squares[MAX_SLOTS],
                               int stm_king, int other_king, bool black_to_move,
                               uint64_t& number);

// The same for a TripleBase, whose slots count squares in their own orders.
bool triplebase_position_number(const TableShape& shape, const int squares[MAX_SLOTS],
                                int stm_king, int other_king, bool black_to_move,
                                uint64_t& number);

// The place of a square in the TripleBase square order of a slot code (after the symmetry).
int triplebase_square_number(int code, int square);

}  // namespace tablebase
