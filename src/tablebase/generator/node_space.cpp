/*
 * Converts between boards and node numbers. A board is first brought to one representative of its
 * symmetry class, and its side, king slot, Black king and piece squares are then packed as digits
 * of one number; unpacking takes the digits off in reverse. The symmetry and triangle tables are
 * built at compile time and never change, so threads can share them freely.
 */
#include "tablebase/generator/node_space.h"

#include "tablebase/indexing.h"

namespace tablebase::gen {

namespace {

// Slots follow square order within the triangle: a1 to d1 are 0 to 3, b2 to d2 are 4 to 6, c3 and
// d3 are 7 and 8, d4 is 9. Other squares hold -1.
constexpr std::array<int8_t, 64> triangle_slot = [] {
  std::array<int8_t, 64> slot{};
  int next = 0;
  for (int s = 0; s < 64; ++s) slot[s] = ((s & 7) <= 3 && (s >> 3) <= (s & 7)) ? int8_t(next++) : -1;
  return slot;
}();
constexpr std::array<int8_t, 10> triangle_square = [] {
  std::array<int8_t, 10> squares{};
  for (int s = 0; s < 64; ++s)
    if (triangle_slot[s] >= 0) squares[triangle_slot[s]] = int8_t(s);
  return squares;
}();

// Symmetry images of every square, and the pawnless symmetry of every king placement.
struct SymmetryTables {
  uint8_t image[8][64];
  uint8_t pawnless[64][64];  // [White's king][Black's king]
};
constexpr SymmetryTables symmetry = [] {
  SymmetryTables tables{};
  for (int t = 0; t < 8; ++t)
    for (int s = 0; s < 64; ++s) tables.image[t][s] = uint8_t(apply_symmetry(t, s));
  // The table is indexed by White's king first, while pawnless_symmetry takes Black's king first.
  for (int w = 0; w < 64; ++w)
    for (int b = 0; b < 64; ++b) tables.pawnless[w][b] = uint8_t(pawnless_symmetry(b, w));
  return tables;
}();

EndgameBoard transformed(const EndgameBoard& b, int t) {
  EndgameBoard c = b;
  const uint8_t* image = symmetry.image[t];
  c.king[0] = image[b.king[0]];
  c.king[1] = image[b.king[1]];
  for (int i = 0; i < b.count; ++i) c.square[i] = image[b.square[i]];
  // Bit 2 of the symmetry number mirrors the files, so an en-passant file b (1) becomes g (6).
  if (b.ep_file >= 0 && (t & 4)) c.ep_file = int8_t(7 - b.ep_file);
  return c;
}

bool on_diagonal(int s) { return (s & 7) == (s >> 3); }

}  // namespace

NodeSpace make_node_space(const Material& m) {
  NodeSpace space;
  space.material = m;
  space.pawns = has_pawns(m);
  space.king_slots = space.pawns ? 32 : 10;
  space.count = uint64_t(2) * uint64_t(space.king_slots) * 64;
  // Two pieces with pawns give 2 * 32 * 64 * 4096 = 16,777,216 nodes.
  for (int i = 0; i < m.count; ++i) space.count *= 64;
  return space;
}

EndgameBoard node_image(const NodeSpace& space, const EndgameBoard& b) {
  if (space.pawns) return (b.king[0] & 7) >= 4 ? transformed(b, 4) : b;
  const int t = symmetry.pawnless[b.king[0]][b.king[1]];
  // With both kings on the diagonal the transpose keeps them there: take whichever of the
  // two images numbers lower, so that every board of the class picks the same one.
  const EndgameBoard image = t ? transformed(b, t) : b;
  if (on_diagonal(image.king[0]) && on_diagonal(image.king[1])) {
    const EndgameBoard other = transformed(image, 1);
    if (node_of(space, other) < node_of(space, image)) return other;
  }
  return image;
}

uint64_t node_of(const NodeSpace& space, const EndgameBoard& image) {
  // With pawns the slot is four per rank: a king on c2 (square 10) gets 1 * 4 + 2 = 6, and
  // board_of turns 6 back into 1 * 8 + 2 = 10.
  const int slot = space.pawns ? (image.king[0] >> 3) * 4 + (image.king[0] & 7)
                               : triangle_slot[image.king[0]];
  uint64_t node = (uint64_t(image.side) * uint64_t(space.king_slots) + uint64_t(slot)) * 64 +
                  image.king[1];
  for (int i = 0; i < image.count; ++i) node = node * 64 + image.square[i];
  return node;
}

EndgameBoard board_of(const NodeSpace& space, uint64_t node) {
  EndgameBoard b{};
  b.count = space.material.count;
  b.ep_file = -1;
  // The last piece was packed last and sits in the lowest six bits, so pieces come off from the
  // end.
  for (int i = b.count - 1; i >= 0; --i) {
    b.code[i] = space.material.code[i];
    b.square[i] = uint8_t(node & 63);
    node >>= 6;
  }
  b.king[1] = uint8_t(node & 63);
  node >>= 6;
  const int slot = int(node % uint64_t(space.king_slots));
  b.side = uint8_t(node / uint64_t(space.king_slots));
  b.king[0] = space.pawns ? uint8_t((slot / 4) * 8 + slot % 4) : uint8_t(triangle_square[slot]);
  return b;
}

int symmetric_images(const NodeSpace& space, const EndgameBoard& b, EndgameBoard images[8]) {
  const int n = space.pawns ? 2 : 8;
  // With pawns only symmetries 0 and 4 are used, the identity and the file mirror.
  for (int k = 0; k < n; ++k) images[k] = transformed(b, space.pawns ? 4 * k : k);
  return n;
}

}  // namespace tablebase::gen
