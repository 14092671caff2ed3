// The learned evaluation's architecture, its integer arithmetic and its input convention,
// shared by the engine (src/nnue) and the project's trainer (tools/quarnel-train), which
// must agree on every line of this file.
//
// Network: (768 -> HIDDEN) x 2 -> 1.  Each side's view of the board is 768 piece-square
// features; one first layer (the feature transformer, shared by both views) turns a view
// into HIDDEN accumulator values; the side to move's activated accumulator and then the
// other side's feed one output neuron.
//
// Views.  White sees the board as it stands.  Black sees it flipped vertically (square
// s becomes s ^ 56) with the colours swapped, so that in both views "our" pieces move up
// the board.  Feature of a piece (colour c, kind k, square s) in the view of side v:
//
//     index = ((c == v ? 0 : 6) + k) * 64 + (v == white ? s : s ^ 56)
//
// i.e. our six kinds first, then theirs, each kind a block of 64 squares, squares a1 = 0
// ... h8 = 63 as seen by that side.  Kinds: pawn 0, knight 1, bishop 2 (both square
// colours), rook 3, queen 4, king 5.
//
// Arithmetic (every build, SIMD or not, gives the same result: integers only, and no sum
// can overflow for weights within the bounds the trainer enforces on export):
//   accumulator[j] = ft_bias[j] + sum of ft_weight[f][j] over the view's active features f
//                    (int16; |ft_bias| + 32 * max |ft_weight| <= 32767 is guaranteed)
//   a[j] = clamp(accumulator[j], 0, QA)                     (clipped ReLU)
//   s    = sum over j of a_us[j]^2 * out_weight[j] + a_them[j]^2 * out_weight[HIDDEN + j]
//          (squared clipped ReLU; |out_weight| <= 127 so a * w fits int16; summed exactly,
//          in int32 lanes of at most 2 * HIDDEN / 8 terms and then int64)
//   raw  = s / QA + out_bias                                (C++ division, toward zero)
//   eval = raw * OUTPUT_SCALE / (QA * QB)                    (int64, toward zero), in the
//          engine's centipawns, from the side to move's view
// The float network the trainer fits computes the same with a = clamp(x, 0, 1) and
// eval = (sum a^2 w + b) * OUTPUT_SCALE; quantisation multiplies the first layer's
// weights and biases by QA, the output weights by QB and the output bias by QA * QB.
#pragma once

#include <cstdint>

namespace nnue {

constexpr int INPUTS = 768;
constexpr int HIDDEN = 256;  // per view; 512 is a one-line change here
constexpr int QA = 255;
constexpr int QB = 64;
constexpr int OUTPUT_SCALE = 400;

// The most pieces a legal position holds: bounds the accumulator's sum.
constexpr int MAX_ACTIVE_FEATURES = 32;

// Activation codes of the file header.
enum Activation : uint32_t { CLIPPED_RELU = 0, SQUARED_CLIPPED_RELU = 1 };
constexpr Activation ACTIVATION = SQUARED_CLIPPED_RELU;

// Feature kinds: pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5.
constexpr int KINDS = 6;

// The feature of a piece of colour `piece_color` (0 white, 1 black) and kind `kind` on
// `square` (a1 = 0) in the view of side `view` (0 white, 1 black).
constexpr int feature_index(int view, int piece_color, int kind, int square) {
  const int relative_square = view == 0 ? square : square ^ 56;
  return ((piece_color == view ? 0 : KINDS) + kind) * 64 + relative_square;
}

// The network file, little-endian throughout: a 48-byte header, then the payload.
//   offset  size  field
//        0     8  magic "QRNLNNUE"
//        8     4  format version (FILE_VERSION)
//       12     4  inputs (768)
//       16     4  hidden size per view (HIDDEN)
//       20     4  activation (Activation)
//       24     4  QA
//       28     4  QB
//       32     4  output scale
//       36     8  payload length in bytes (PAYLOAD_BYTES)
//       44     4  CRC-32 (IEEE 802.3, reflected, as zlib computes it) of the payload
// Payload, in this order:
//   ft_weight  int16 [INPUTS][HIDDEN]   a row of HIDDEN values per feature
//   ft_bias    int16 [HIDDEN]
//   out_weight int16 [2 * HIDDEN]       the side to move's half first
//   out_bias   int32
constexpr char FILE_MAGIC[8] = {'Q', 'R', 'N', 'L', 'N', 'N', 'U', 'E'};
constexpr uint32_t FILE_VERSION = 1;
constexpr int FILE_HEADER_BYTES = 48;
constexpr uint64_t PAYLOAD_BYTES = 2ull * INPUTS * HIDDEN + 2ull * HIDDEN + 2ull * 2 * HIDDEN + 4;

}  // namespace nnue
