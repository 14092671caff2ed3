#include "shell/wdl_model.h"

#include <algorithm>
#include <cmath>

#include "board/bitops.h"
#include "board/score_range.h"
#include "eval/evaluate.h"

namespace shell {

using namespace board;

// Fitted by `wdl-fit selfplay.pgn` on 1000 games of the engine (Quarnel-R58Opal3 as of the
// Threads default from the affinity mask) against itself at 3 s + 0.03 s a game, one thread
// and Hash 16 each, from the openings of tools/play-match and the Strategic Test Suite
// positions; 975 of them ended on the board.  tools/wdl-fit/README.md has the commands.
// On the fifth of the games held out, the log-loss is 0.577 against 0.668 for the model
// fitted without the material.
const WdlModel WDL_MODEL = {
    {245.477, -741.939, 1103.722, -541.873},
    {43.061, 35.301, -168.861, 182.268},
};

namespace {

double polynomial(const double (&c)[4], double x) {
  return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}

double logistic(double x) { return 1 / (1 + std::exp(-x)); }

}  // namespace

int wdl_material(const Position& p) {
  const auto both = [&p](int kind) { return popcount(p.piece_bb[kind] | p.piece_bb[kind | 8]); };
  return both(W_PAWN) + 3 * (both(W_KNIGHT) + both(W_LIGHT_BISHOP) + both(W_DARK_BISHOP)) +
         5 * both(W_ROOK) + 9 * both(W_QUEEN);
}

WdlFractions wdl_fractions(const WdlModel& model, double score, int material) {
  const double x =
      double(std::clamp(material, WDL_MATERIAL_MIN, WDL_MATERIAL_SCALE)) / WDL_MATERIAL_SCALE;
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
  // Mate scores: no model needed.
  if (score > MATE_BOUND) return {1000, 0, 0};
  if (score < -MATE_BOUND) return {0, 0, 1000};
  const WdlFractions f = wdl_fractions(WDL_MODEL, score, material);
  const int win = int(std::lround(1000 * f.win));
  const int loss = std::min(int(std::lround(1000 * f.loss)), 1000 - win);  // both may round up
  return {win, 1000 - win - loss, loss};
}

Wdl wdl_at(const Position& p, int score) {
  if (score >= -MATE_BOUND && score <= MATE_BOUND && eval::drawn_by_material(p)) return {0, 1000, 0};
  return wdl_of(score, wdl_material(p));
}

}  // namespace shell
