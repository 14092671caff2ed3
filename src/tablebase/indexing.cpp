/*
 * Turns a position into its number within a TotalBase or TripleBase table. A caller first builds a
 * shape from the slot codes, then passes it with the squares to the position-number function of
 * the same family, since the two families group identical pieces differently. That function
 * applies a board symmetry, turns each square into a slot number, merges identical pieces into one
 * combination number and joins the results, with the king pair as the leading digit. The lookup
 * tables are built and checked at compile time, so no mutable state is shared.
 */
#include "tablebase/indexing.h"

#include <algorithm>

namespace tablebase {

namespace {

// Counts the entries that hold a number. Table sizes come from the two constants while position
// numbers come from the entries, so the assertions below keep them in step.
constexpr int count_pairs(const std::array<std::array<int16_t, 64>, 64>& table) {
  int n = 0;
  for (const auto& row : table)
    for (int16_t v : row) n += v >= 0;
  return n;
}
static_assert(count_pairs(pawnless_king_pair) == PAWNLESS_KING_PAIRS);
static_assert(count_pairs(pawn_king_pair) == PAWN_KING_PAIRS);

// Pascal's triangle up to k = 4, enough for four identical pieces. Row 0 has no row above it and
// is set directly. Entries with k > n come out as 0, which the combination numbers rely on for low
// squares.
constexpr std::array<std::array<uint64_t, 5>, 65> binomials = [] {
  std::array<std::array<uint64_t, 5>, 65> c{};
  for (int n = 0; n <= 64; ++n) {
    c[n][0] = 1;
    for (int k = 1; k <= 4; ++k) c[n][k] = n == 0 ? 0 : c[n - 1][k - 1] + c[n - 1][k];
  }
  return c;
}();
static_assert(binomials[64][4] == 635376);

// TripleBase square orders: a square's number is its place in the list.
constexpr int bishop_order[64] = {
    0,  16, 9,  2,  32, 25, 18, 11, 4,  48, 41, 34, 27, 20, 13, 6,  57, 50, 43, 36, 29, 22,
    15, 59, 52, 45, 38, 31, 61, 54, 47, 63, 7,  23, 14, 5,  39, 30, 21, 12, 3,  55, 46, 37,
    28, 19, 10, 1,  62, 53, 44, 35, 26, 17, 8,  60, 51, 42, 33, 24, 58, 49, 40, 56};
constexpr int piece_order[64] = {
    0,  8,  1,  9,  16, 24, 17, 25, 2,  10, 3,  11, 18, 26, 19, 27, 56, 48, 57, 49, 40, 32,
    41, 33, 58, 50, 59, 51, 42, 34, 43, 35, 7,  15, 6,  14, 23, 31, 22, 30, 5,  13, 4,  12,
    21, 29, 20, 28, 63, 55, 62, 54, 47, 39, 46, 38, 61, 53, 60, 52, 45, 37, 44, 36};

// Turns a list of squares into a lookup by square: piece_order[1] is 8, so piece_number[8] is 1. A
// square missing from the list keeps -1.
constexpr std::array<int8_t, 64> inverse_order(const int (&order)[64]) {
  std::array<int8_t, 64> inverse{};
  for (auto& v : inverse) v = -1;
  for (int i = 0; i < 64; ++i) inverse[order[i]] = int8_t(i);
  return inverse;
}
constexpr auto bishop_number = inverse_order(bishop_order);
constexpr auto piece_number = inverse_order(piece_order);

// With 64 entries for 64 squares, a repeated square leaves another one out, so a leftover -1
// reveals either mistake.
constexpr bool is_permutation(const std::array<int8_t, 64>& inverse) {
  for (int8_t v : inverse)
    if (v < 0) return false;
  return true;
}
static_assert(is_permutation(bishop_number) && is_permutation(piece_number));

// The symmetry applied to every square of the position, and the king-pair number it gives.
struct Oriented {
  int squares[MAX_SLOTS];
  int king_pair;
};

bool orient(const TableShape& shape, const int squares[MAX_SLOTS], int stm_king, int other_king,
            bool black_to_move, Oriented& out) {
  if (shape.has_pawns) {
    // The flip keeps the file, so the king's file can be tested before it. A king on g1 (6) with
    // Black to move gives u = 3: flipped to 62, then mirrored to 57.
    const int u = ((other_king & 7) >= 4 ? 2 : 0) + (black_to_move ? 1 : 0);
    for (int k = 0; k < MAX_SLOTS; ++k) {
      // For a blocked pair on e4 and e5 the input is 28. The flip gives 36, and subtracting 8
      // gives 28, which is e5 turned upside down.
      int s = apply_pawn_symmetry(u, squares[k] & 63);
      // After the exchange of colours the unit's lower pawn is the former black one.
      if (shape.codes[k] == CODE_Z && black_to_move) s -= 8;
      out.squares[k] = s;
    }
    out.king_pair = pawn_king_pair[apply_pawn_symmetry(u, stm_king & 63)]
                                  [apply_pawn_symmetry(u, other_king & 63)];
  } else {
    // The side to move needs no test here: without pawns, turning the board upside down is itself
    // one of the eight symmetries.
    const int t = pawnless_symmetry(stm_king & 63, other_king & 63);
    for (int k = 0; k < MAX_SLOTS; ++k) out.squares[k] = apply_symmetry(t, squares[k] & 63);
    out.king_pair = pawnless_king_pair[apply_symmetry(t, stm_king & 63)]
                                      [apply_symmetry(t, other_king & 63)];
  }
  // Equal or adjacent kings have -1 in the table and are refused here.
  return out.king_pair >= 0;
}

// Slot numbers in range, else false.
bool in_ranges(const TableShape& shape, const int q[MAX_SLOTS]) {
  for (int k = 0; k < MAX_SLOTS; ++k)
    if (q[k] < 0 || q[k] >= natural_range(shape.codes[k])) return false;
  return true;
}

// Mixed-radix number in which slot 3 varies fastest. A slot merged into its neighbour has range 1
// and digit 0, so it adds nothing. Ranges 2016, 1, 64, 64 with digits 5, 0, 3, 2 give (5 * 64 + 3)
// * 64 + 2 = 20674.
uint64_t combine_digits(const TableShape& shape, const uint64_t d[MAX_SLOTS]) {
  return ((d[0] * shape.ranges[1] + d[1]) * shape.ranges[2] + d[2]) * shape.ranges[3] + d[3];
}

}  // namespace

uint64_t binomial(int n, int k) {
  if (n < 0 || n > 64 || k < 0 || k > 4) return 0;
  return binomials[n][k];
}

// Numbers distinct squares below n from 0 to C(n,2) - 1 without gaps. Squares 3 and 1 give C(3,2)
// + 1 = 4, in either order.
uint64_t pair_number(int s0, int s1) {
  if (s0 > s1) std::swap(s0, s1);
  return binomial(s1, 2) + uint64_t(s0);
}

// Sorting makes the result independent of the order of the pieces: 7, 2, 5 gives C(7,3) + C(5,2) +
// 2 = 35 + 10 + 2 = 47.
uint64_t triple_number(int s0, int s1, int s2) {
  int s[3] = {s0, s1, s2};
  std::sort(s, s + 3);
  return binomial(s[2], 3) + binomial(s[1], 2) + uint64_t(s[0]);
}

// The highest four squares, 60 to 63, give 635375, one below C(64,4).
uint64_t quadruple_number(int s0, int s1, int s2, int s3) {
  int s[4] = {s0, s1, s2, s3};
  std::sort(s, s + 4);
  return binomial(s[3], 4) + binomial(s[2], 3) + binomial(s[1], 2) + uint64_t(s[0]);
}

namespace {

// The shape before identical pieces are grouped: every slot over its natural range.
TableShape separate_shape(const uint8_t codes[MAX_SLOTS]) {
  // Zero initialization means SEPARATE and no pair flags, so callers set only what differs.
  TableShape shape{};
  shape.has_pawns = false;
  for (int k = 0; k < MAX_SLOTS; ++k) {
    shape.codes[k] = codes[k];
    shape.ranges[k] = uint64_t(natural_range(codes[k]));
    shape.has_pawns |= is_pawn_code(codes[k]);
  }
  return shape;
}

// The sizes that follow from the ranges once the grouping has set them.
void finish_shape(TableShape& shape) {
  shape.product = shape.ranges[0] * shape.ranges[1] * shape.ranges[2] * shape.ranges[3];
  // The same flag selects the king-pair table in orient, so the count must follow it.
  shape.king_pairs = shape.has_pawns ? PAWN_KING_PAIRS : PAWNLESS_KING_PAIRS;
  shape.size = shape.product * shape.king_pairs;
}

}  // namespace

TableShape make_totalbase_shape(const uint8_t codes[MAX_SLOTS]) {
  TableShape shape = separate_shape(codes);
  const uint8_t* c = codes;
  // Unused slots share a code too; without the first test they would be grouped as identical
  // pieces.
  auto alike = [&](int i, int j) { return c[i] != CODE_NONE && c[i] == c[j]; };
  const uint64_t n0 = shape.ranges[0], n1 = shape.ranges[1];
  // Identical pieces are always named next to each other, so a run of equal codes is what
  // counts; comparing every slot of the run keeps an odd name like "RNBR" from being
  // numbered as four alike.
  if (alike(0, 1) && alike(1, 2) && alike(2, 3)) {
    // The longest run is tested first, because four alike would also pass the tests for three.
    shape.grouping = Grouping::FOUR_ALIKE;
    shape.ranges[0] = binomial(int(n0), 4);
    shape.ranges[1] = shape.ranges[2] = shape.ranges[3] = 1;
  } else if (alike(0, 1) && alike(1, 2)) {
    shape.grouping = Grouping::FIRST_THREE;
    shape.ranges[0] = binomial(int(n0), 3);
    shape.ranges[1] = shape.ranges[2] = 1;
  } else if (alike(1, 2) && alike(2, 3)) {
    shape.grouping = Grouping::LAST_THREE;
    shape.ranges[1] = binomial(int(n1), 3);
    shape.ranges[2] = shape.ranges[3] = 1;
  } else {
    shape.grouping = Grouping::SEPARATE;
    // Runs of three are gone by now, so pair12 excludes the other two flags, while pair01 and
    // pair23 can hold together: codes A A B B give two pair ranges, each followed by a 1.
    shape.pair01 = alike(0, 1);
    shape.pair12 = alike(1, 2);
    shape.pair23 = alike(2, 3);
    if (shape.pair01) shape.ranges[0] = binomial(natural_range(c[0]), 2), shape.ranges[1] = 1;
    if (shape.pair12) shape.ranges[1] = binomial(natural_range(c[1]), 2), shape.ranges[2] = 1;
    if (shape.pair23) shape.ranges[2] = binomial(natural_range(c[2]), 2), shape.ranges[3] = 1;
  }
  finish_shape(shape);
  return shape;
}

// Four alike are grouped as three plus a single slot, and equal codes in slots 2 and 3 alone stay
// separate.
TableShape make_triplebase_shape(const uint8_t codes[MAX_SLOTS]) {
  TableShape shape = separate_shape(codes);
  const uint8_t* c = codes;
  auto alike = [&](int i, int j) { return c[i] != CODE_NONE && c[i] == c[j]; };
  const int n0 = natural_range(c[0]), n1 = natural_range(c[1]);
  shape.grouping = Grouping::SEPARATE;
  if (alike(0, 1)) {
    if (alike(0, 2)) {
      shape.grouping = Grouping::FIRST_THREE;
      shape.ranges[0] = binomial(n0, 3);
      shape.ranges[1] = shape.ranges[2] = 1;
    } else {
      shape.pair01 = true;
      shape.ranges[0] = binomial(n0, 2);
      shape.ranges[1] = 1;
    }
  } else if (alike(1, 2)) {
    shape.pair12 = true;
    shape.ranges[1] = binomial(n1, 2);
    shape.ranges[2] = 1;
  }
  finish_shape(shape);
  return shape;
}

bool totalbase_position_number(const TableShape& shape, const int squares[MAX_SLOTS],
                               int stm_king, int other_king, bool black_to_move,
                               uint64_t& number) {
  Oriented o;
  if (!orient(shape, squares, stm_king, other_king, black_to_move, o)) return false;
  int q[MAX_SLOTS];
  for (int k = 0; k < MAX_SLOTS; ++k) {
    const int code = shape.codes[k];
    // Pawn numbers start at a2, so square 8 becomes 0; an unused slot must contribute digit 0
    // whatever square was passed.
    q[k] = code == CODE_NONE ? 0 : is_pawn_code(code) ? o.squares[k] - 8 : o.squares[k];
  }
  // Must come before the conversion to unsigned, where a pawn on the first rank, at -8 to -1,
  // would become a huge value.
  if (!in_ranges(shape, q)) return false;

  uint64_t d[MAX_SLOTS] = {uint64_t(q[0]), uint64_t(q[1]), uint64_t(q[2]), uint64_t(q[3])};
  switch (shape.grouping) {
    case Grouping::FOUR_ALIKE:
      d[0] = quadruple_number(q[0], q[1], q[2], q[3]);
      d[1] = d[2] = d[3] = 0;
      break;
    case Grouping::FIRST_THREE:
      d[0] = triple_number(q[0], q[1], q[2]);
      d[1] = d[2] = 0;
      break;
    case Grouping::LAST_THREE:
      d[1] = triple_number(q[1], q[2], q[3]);
      d[2] = d[3] = 0;
      break;
    case Grouping::SEPARATE:
      if (shape.pair01) d[0] = pair_number(q[0], q[1]), d[1] = 0;
      if (shape.pair12) d[1] = pair_number(q[1], q[2]), d[2] = 0;
      if (shape.pair23) d[2] = pair_number(q[2], q[3]), d[3] = 0;
      break;
  }
  for (int k = 0; k < MAX_SLOTS; ++k)
    if (d[k] >= shape.ranges[k]) return false;  // two identical pieces on one square
  // Each king pair owns a block of `product` consecutive numbers. `number` is written only on
  // success.
  number = uint64_t(o.king_pair) * shape.product + combine_digits(shape, d);
  return true;
}

int triplebase_square_number(int code, int square) {
  switch (code) {
    case CODE_NONE: return 0;
    case 1:
    case CODE_Z: return square - 8;
    // Counts ranks downwards from the seventh: a7 (48) gives 0 and h2 (15) gives 47.
    case 9: return (6 - (square >> 3)) * 8 + (square & 7);
    case 4:
    case 12: return bishop_number[square & 63];
    default: return piece_number[square & 63];
  }
}

bool triplebase_position_number(const TableShape& shape, const int squares[MAX_SLOTS],
                                int stm_king, int other_king, bool black_to_move,
                                uint64_t& number) {
  Oriented o;
  if (!orient(shape, squares, stm_king, other_king, black_to_move, o)) return false;
  int q[MAX_SLOTS];
  for (int k = 0; k < MAX_SLOTS; ++k) {
    const int code = shape.codes[k];
    // Pawns off their ranks would wrap into another rank's numbers: refuse them first.
    if (is_pawn_code(code) && (o.squares[k] < 8 || o.squares[k] >= 8 + natural_range(code)))
      return false;
    q[k] = triplebase_square_number(code, o.squares[k]);
  }
  if (!in_ranges(shape, q)) return false;

  uint64_t d[MAX_SLOTS] = {uint64_t(q[0]), uint64_t(q[1]), uint64_t(q[2]), uint64_t(q[3])};
  // At most one group exists in a TripleBase shape, so one branch suffices; slot 3 keeps its own
  // digit throughout.
  if (shape.grouping == Grouping::FIRST_THREE) {
    d[0] = triple_number(q[0], q[1], q[2]);
    d[1] = d[2] = 0;
  } else if (shape.pair01) {
    d[0] = pair_number(q[0], q[1]);
    d[1] = 0;
  } else if (shape.pair12) {
    d[1] = pair_number(q[1], q[2]);
    d[2] = 0;
  }
  for (int k = 0; k < MAX_SLOTS; ++k)
    if (d[k] >= shape.ranges[k]) return false;
  number = uint64_t(o.king_pair) * shape.product + combine_digits(shape, d);
  return true;
}

}  // namespace tablebase
