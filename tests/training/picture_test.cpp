// The loss curve's file: Adler-32 against its published check value and a PNG whose stored
// deflate blocks give back the picture's rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nnue/network_file.h"
#include "nnue/training/loss_curve.h"
#include "nnue/training/png_writer.h"

namespace {

using namespace training;

TEST(Adler32, MatchesItsCheckValue) {
  EXPECT_EQ(adler32("Wikipedia", 9), 0x11E60398u);
  EXPECT_EQ(adler32("pedia", 5, adler32("Wiki", 4)), 0x11E60398u);
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

TEST(Png, StoredBlocksHoldTheRows) {
  // 200 x 150 RGB is 90,150 bytes of rows: two stored blocks.
  RgbImage image(200, 150);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) image.set(x, y, uint32_t(x * 65536 + y * 256 + ((x + y) & 255)));
  const std::vector<uint8_t> png = encode_png(image);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_EQ(std::memcmp(png.data(), signature, 8), 0);
  ASSERT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
  EXPECT_EQ(be32(png.data() + 16), 200u);
  EXPECT_EQ(be32(png.data() + 20), 150u);
  // The one IEND chunk any PNG ends with, its CRC included.
  const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  ASSERT_EQ(std::memcmp(png.data() + png.size() - 12, iend, 12), 0);

  const size_t idat = 8 + 25;
  ASSERT_EQ(std::memcmp(png.data() + idat + 4, "IDAT", 4), 0);
  const uint32_t length = be32(png.data() + idat);
  EXPECT_EQ(nnue::crc32({png.data() + idat + 4, length + 4}), be32(png.data() + idat + 8 + length));
  const uint8_t* z = png.data() + idat + 8;
  std::vector<uint8_t> raw;
  size_t at = 2;
  for (bool last = false; !last;) {
    last = z[at] & 1;
    const size_t n = z[at + 1] | z[at + 2] << 8;
    ASSERT_EQ(n ^ 0xFFFF, size_t(z[at + 3] | z[at + 4] << 8));
    raw.insert(raw.end(), z + at + 5, z + at + 5 + n);
    at += 5 + n;
  }
  EXPECT_EQ(at + 4, size_t(length));
  ASSERT_EQ(raw.size(), 150u * (1 + 600));
  EXPECT_EQ(adler32(raw.data(), raw.size()), be32(z + at));
  for (int y = 0; y < 150; ++y) {
    EXPECT_EQ(raw[y * 601], 0);
    ASSERT_EQ(std::memcmp(&raw[y * 601 + 1], &image.pixels[y * 600], 600), 0) << "row " << y;
  }
}

TEST(LossCurve, DrawsBothCurves) {
  const std::vector<EpochLoss> history = {{0.05, 0.052}, {0.04, 0.043}, {0.035, 0.039}, {0.03, 0.036}};
  const RgbImage image = draw_loss_curve(history);
  int training_pixels = 0, validation_pixels = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    const uint32_t rgb = uint32_t(image.pixels[i]) << 16 | uint32_t(image.pixels[i + 1]) << 8 | image.pixels[i + 2];
    training_pixels += rgb == 0x1F5FBF;
    validation_pixels += rgb == 0xE07000;
  }
  // Each curve crosses most of the chart's 680 pixels of width, two pixels thick.
  EXPECT_GT(training_pixels, 1000);
  EXPECT_GT(validation_pixels, 1000);
}

}  // namespace
