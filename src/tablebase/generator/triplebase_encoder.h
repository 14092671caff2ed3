// Turning the win/draw/loss classes of a TripleBase into its file: a one-value table when one
// class fits every position, else run codes packed into blocks with their index.
#pragma once

#include <cstdint>
#include <vector>

namespace tablebase::gen {

// Classes a position may be stored as: bit 0 win, bit 1 draw, bit 2 loss.  A position that is
// never read (not legal) allows all three; one whose value a capture decides allows every
// class up to its own.
constexpr uint8_t ALLOW_WIN = 1, ALLOW_DRAW = 2, ALLOW_LOSS = 4, ALLOW_ANY = 7;

struct TripleBaseImage {
  std::vector<uint8_t> bytes;  // the whole file
  bool one_value = false;
  uint32_t blocks = 0;
  uint32_t runs = 0;
};

// Chooses a class for every position among those it allows (keeping runs as long as possible)
// and encodes them.  `block_size` is the size of a code block in bytes (at least 16).
// Returns false when a position allows no class.
bool encode_triplebase(const std::vector<uint8_t>& allowed, uint16_t block_size,
                       TripleBaseImage& image);

}  // namespace tablebase::gen
