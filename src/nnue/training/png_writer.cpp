#include "nnue/training/png_writer.h"

#include <algorithm>

#include "nnue/network_file.h"
#include "nnue/training/file_bytes.h"

namespace training {

uint32_t adler32(const void* data, size_t n, uint32_t previous) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t a = previous & 0xFFFF, b = previous >> 16;
  for (size_t i = 0; i < n; ++i) {
    a = (a + p[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A chunk: length, type, data, CRC-32 of type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put_be32(out, uint32_t(data.size()));
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, nnue::crc32({out.data() + type_at, data.size() + 4}));
}

}  // namespace

std::vector<uint8_t> encode_png(const RgbImage& image) {
  // Each row starts with its filter type, 0 (none).
  const size_t row_bytes = size_t(image.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), image.pixels.begin() + y * row_bytes, image.pixels.begin() + (y + 1) * row_bytes);
  }
  // zlib: header (deflate, 32 KB window, no dictionary), stored blocks of at most 65,535
  // bytes (final bit, length, its complement), Adler-32 of the raw bytes.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  put_be32(z, adler32(raw.data(), raw.size()));

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_be32(header, uint32_t(image.width));
  put_be32(header, uint32_t(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", z);
  put_chunk(out, "IEND", {});
  return out;
}

bool write_png(const std::string& path, const RgbImage& image, std::string& error) {
  return write_file_whole(path, encode_png(image), error);
}

}  // namespace training
