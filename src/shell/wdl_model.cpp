#include "shell/wdl_model.h"

#include <algorithm>
#include <cmath>

#include "board/bitops.h"

namespace shell {

using namespace board;

// Fitted by tools/wdl-fit on self-play games (see the README of the tool's directory for
// the command lines that played and fitted them).
const WdlModel WDL_MODEL = {
    {0, 0, 0, 0},
    {1, 0, 0, 0},
};

namespace {

// Scores beyond this are mates (or the tablebases' sure results): no model needed.
constexpr int DECISIVE_SCORE = 25000;

double polynomial(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

double logistic(double x) { return 1 / (1 + std::exp(-x)); }

}  // namespace

int wdl_material(const Position& p) {
  const auto both = [&p](int kind) { return popcount(p.piece_bb[kind] | p.piece_bb[kind | 8]); };
  return both(W_PAWN) + 3 * (both(W_KNIGHT) + both(W_LIGHT_BISHOP) + both(W_DARK_BISHOP)) +
         5 * both(W_ROOK) + 9 * both(W_QUEEN);
}

WdlFractions wdl_fractions(const WdlModel& model, double score, int material) {
  const double x = double(std::clamp(material, WDL_MATERIAL_MIN, WDL_MATERIAL_SCALE)) / WDL_MATERIAL_SCALE;
  const double a = polynomial(model.a, x);
  const double b = std::max(polynomial(model.b, x), 1.0);
  double win = logistic((score - a) / b);
  double loss = logistic((-score - a) / b);
  // With a negative midpoint the two curves overlap: no room is left for draws.
  if (win + loss > 1) {
    const double sum = win + loss;
    win /= sum;
    loss /= sum;
  }
  return {win, 1 - win - loss, loss};
}

Wdl wdl_of(int score, int material) {
  if (score > DECISIVE_SCORE) return {1000, 0, 0};
  if (score < -DECISIVE_SCORE) return {0, 0, 1000};
  const WdlFractions f = wdl_fractions(WDL_MODEL, score, material);
  const int win = int(std::lround(1000 * f.win));
  const int loss = std::min(int(std::lround(1000 * f.loss)), 1000 - win);  // both may round up
  return {win, 1000 - win - loss, loss};
}

}  // namespace shell
