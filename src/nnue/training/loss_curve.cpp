/*
 * Draws the per-epoch losses into an RGB image in memory, one pixel at a time through the image's
 * bounds-checked set, so shapes that run over an edge are clipped. The loss range is settled
 * first, because both the grid and the curves map through it. Painting then goes from back to
 * front: grid and labels, axes, lines, epoch markers, legend. Text comes from a small built-in dot
 * font that holds only the characters the chart uses.
 */
#include "nnue/training/loss_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace training {

namespace {

constexpr uint32_t INK = 0x000000, GRID = 0xDDDDDD, TRAINING_COLOUR = 0x1F5FBF, VALIDATION_COLOUR = 0xE07000;

// 5 x 7 glyphs of the characters the chart writes, a row per byte, bit 4 leftmost.
struct Glyph {
  char c;
  uint8_t rows[7];
};
// Row value 17 is binary 10001, so it lights the leftmost and rightmost dots. A new label text
// needs a glyph here for each of its characters.
constexpr Glyph glyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},    {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {30, 1, 1, 14, 1, 1, 30}},     {'4', {2, 6, 10, 18, 31, 2, 2}},   {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},     {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'.', {0, 0, 0, 0, 0, 12, 12}},    {'a', {0, 0, 14, 1, 15, 17, 15}},
    {'c', {0, 0, 14, 16, 16, 17, 14}},   {'d', {1, 1, 13, 19, 17, 17, 15}}, {'e', {0, 0, 14, 17, 31, 16, 14}},
    {'h', {16, 16, 22, 25, 17, 17, 17}}, {'i', {4, 0, 12, 4, 4, 4, 14}},    {'l', {12, 4, 4, 4, 4, 4, 14}},
    {'n', {0, 0, 22, 25, 17, 17, 17}},   {'o', {0, 0, 14, 17, 17, 17, 14}}, {'p', {0, 0, 30, 17, 30, 16, 16}},
    {'r', {0, 0, 22, 25, 16, 16, 16}},   {'s', {0, 0, 14, 16, 14, 1, 30}},  {'t', {8, 8, 28, 8, 8, 9, 6}},
    {'v', {0, 0, 17, 17, 17, 10, 4}},
};
constexpr int DOT = 2;  // pixels per glyph dot
// Five dots of glyph and one of gap: 12 pixels a character.
constexpr int GLYPH_ADVANCE = 6 * DOT;

// x and y are the top left corner of the text. A character without a glyph draws nothing but still
// takes its width, so text_width stays right.
void draw_text(RgbImage& img, int x, int y, const char* text, uint32_t colour) {
  for (; *text; ++text, x += GLYPH_ADVANCE)
    for (const Glyph& g : glyphs)
      if (g.c == *text)
        for (int r = 0; r < 7; ++r)
          for (int c = 0; c < 5; ++c)
            if (g.rows[r] >> (4 - c) & 1)
              for (int dy = 0; dy < DOT; ++dy)
                for (int dx = 0; dx < DOT; ++dx) img.set(x + c * DOT + dx, y + r * DOT + dy, colour);
}

int text_width(const char* text) { return int(std::strlen(text)) * GLYPH_ADVANCE; }

// Both corners are included: equal x0 and x1 give a line one pixel wide.
void fill(RgbImage& img, int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) img.set(x, y, colour);
}

// A line two pixels thick.
void draw_line(RgbImage& img, double x0, double y0, double x1, double y1, uint32_t colour) {
  // One step more than the longer side in pixels, so neighbouring points leave no gap and a line
  // of zero length does not divide by zero.
  const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    const int x = int(std::lround(x0 + (x1 - x0) * t)), y = int(std::lround(y0 + (y1 - y0) * t));
    fill(img, x, y, x + 1, y + 1, colour);
  }
}

// A step of 1, 2 or 5 times a power of ten that cuts the range into about `parts` pieces.
double nice_step(double range, int parts) {
  // For range 0.011 in 5 parts, raw is 0.0022 and power 0.001; 1 and 2 times power are too small,
  // so the step is 0.005.
  const double raw = range / parts, power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

}  // namespace

RgbImage draw_loss_curve(const std::vector<EpochLoss>& history, int width, int height) {
  RgbImage img(width, height);
  const int left = 100, right = width - 20, top = 40, bottom = height - 50;
  double low = 1e300, high = -1e300;
  for (const EpochLoss& e : history) {
    low = std::min({low, e.training, e.validation});
    high = std::max({high, e.training, e.validation});
  }
  // Without epochs the sentinels would remain as the range; 0 to 1 still gives an empty chart with
  // axes.
  if (history.empty()) low = 0, high = 1;
  // A flat history has no height, and py divides by it.
  if (high - low < 1e-12) low -= 1e-6, high += 1e-6;
  const double pad = (high - low) * 0.05;
  low = std::max(0.0, low - pad), high += pad;
  const int epochs = int(history.size());
  // A single epoch sits in the middle, which also avoids dividing by zero.
  auto px = [&](double epoch) { return left + (right - left) * (epochs > 1 ? (epoch - 1) / (epochs - 1) : 0.5); };
  // Image rows count downwards, so a higher loss gets a smaller y.
  auto py = [&](double loss) { return bottom - (bottom - top) * (loss - low) / (high - low); };

  // Loss grid and labels, with as many decimals as the step needs.
  const double step = nice_step(high - low, 5);
  // Step 0.005 has a log10 of about -2.3, floored to -3: three decimals.
  const int decimals = std::clamp(int(-std::floor(std::log10(step))), 0, 8);
  char label[32];
  for (double v = std::ceil(low / step) * step; v <= high; v += step) {
    const int y = int(std::lround(py(v)));
    fill(img, left, y, right, y, GRID);
    std::snprintf(label, sizeof label, "%.*f", decimals, v);
    draw_text(img, left - 8 - text_width(label), y - 7, label, INK);
  }
  // Epoch ticks, numbered from 1.
  const int epoch_step = std::max(1, int(nice_step(std::max(epochs, 2), 8)));
  // The first stride is one shorter, so later ticks fall on multiples of the step: 40 epochs give
  // 1, 5, 10, 15 and so on.
  for (int e = 1; e <= epochs; e += e == 1 && epoch_step > 1 ? epoch_step - 1 : epoch_step) {
    const int x = int(std::lround(px(e)));
    fill(img, x, bottom, x, bottom + 5, INK);
    std::snprintf(label, sizeof label, "%d", e);
    draw_text(img, x - text_width(label) / 2, bottom + 10, label, INK);
  }
  fill(img, left, top, left, bottom, INK);
  fill(img, left, bottom, right, bottom, INK);
  draw_text(img, (left + right) / 2 - text_width("epoch") / 2, bottom + 30, "epoch", INK);
  draw_text(img, 10, 10, "loss", INK);

  for (int i = 1; i < epochs; ++i) {
    draw_line(img, px(i), py(history[i - 1].training), px(i + 1), py(history[i].training), TRAINING_COLOUR);
    draw_line(img, px(i), py(history[i - 1].validation), px(i + 1), py(history[i].validation), VALIDATION_COLOUR);
  }
  // Markers of 6 by 6 pixels; with a single epoch there are no lines, and these alone show the
  // losses.
  for (int i = 0; i < epochs; ++i) {
    fill(img, int(px(i + 1)) - 2, int(py(history[i].training)) - 2, int(px(i + 1)) + 3, int(py(history[i].training)) + 3,
         TRAINING_COLOUR);
    fill(img, int(px(i + 1)) - 2, int(py(history[i].validation)) - 2, int(px(i + 1)) + 3,
         int(py(history[i].validation)) + 3, VALIDATION_COLOUR);
  }
  // Legend, top right.
  const int lx = right - text_width("validation") - 30;
  fill(img, lx, 12, lx + 12, 24, TRAINING_COLOUR);
  draw_text(img, lx + 20, 11, "train", INK);
  fill(img, lx - 150, 12, lx - 138, 24, VALIDATION_COLOUR);
  draw_text(img, lx - 130, 11, "validation", INK);
  return img;
}

}  // namespace training
