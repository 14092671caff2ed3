// PNG files of 8-bit RGB pictures, written without a compression library: the image data
// goes into a zlib stream of stored (uncompressed) deflate blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace training {

struct RgbImage {
  RgbImage(int w, int h) : width(w), height(h), pixels(size_t(w) * h * 3, 255) {}
  int width, height;
  std::vector<uint8_t> pixels;  // rows top to bottom, 3 bytes a pixel
  void set(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
    p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb);
  }
};

// Adler-32 of the bytes, as zlib streams end with it; a running value continues over
// several calls.
uint32_t adler32(const void* data, size_t n, uint32_t previous = 1);

// The whole file's bytes.
std::vector<uint8_t> encode_png(const RgbImage& image);
bool write_png(const std::string& path, const RgbImage& image, std::string& error);

}  // namespace training
