/*
 * Computes two running checksums byte by byte: CRC-32 through a 256-entry table built at compile
 * time, and Adler-32 from two sums kept modulo 65521.
 */
#include "nnue/training/checksums.h"

#include <array>

namespace training {

namespace {

constexpr std::array<uint32_t, 256> crc_table = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}();

}  // namespace

uint32_t crc32(const void* data, size_t n, uint32_t previous) {
  const auto* p = static_cast<const uint8_t*>(data);
  // The returned value is inverted, so inverting previous again restores the register where the
  // last call left it.
  uint32_t c = ~previous;
  for (size_t i = 0; i < n; ++i) c = crc_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

uint32_t adler32(const void* data, size_t n, uint32_t previous) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t a = previous & 0xFFFF, b = previous >> 16;
  for (size_t i = 0; i < n; ++i) {
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

}  // namespace training
