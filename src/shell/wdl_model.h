// The expected share of wins, draws and losses behind a score, for UCI_ShowWDL.  The model
// reads a score together with the material on the board: the same advantage wins less often
// with few pieces left (a pawn up in a rook ending is often a draw), and equal scores are
// drawn more often the less material there is.
//
//   win  = 1 / (1 + exp(-(score - a) / b)),  loss = 1 / (1 + exp(-(-score - a) / b)),
//   draw = 1 - win - loss,
//
// where a (the score that wins half the games) and b (how fast the chances grow with the
// score) are cubic polynomials in the material.  The constants come from games the engine
// played against itself; tools/wdl-fit fits them.
#pragma once

#include "board/position.h"

namespace shell {

struct Wdl {
  int win, draw, loss;  // per mille, for the side to move; they sum to 1000
};

// Material of both sides in pawn units (pawn 1, knight and bishop 3, rook 5, queen 9):
// 78 in the initial position.
int wdl_material(const board::Position& p);

// Coefficients of a and b, lowest power first, in the material divided by WDL_MATERIAL_SCALE
// (clamped to the range the games covered).
struct WdlModel {
  double a[4];
  double b[4];
};
constexpr int WDL_MATERIAL_SCALE = 78;
constexpr int WDL_MATERIAL_MIN = 6;
extern const WdlModel WDL_MODEL;

// The fractions (not yet rounded) of a model for a centipawn score and a material count.
struct WdlFractions {
  double win, draw, loss;
};
WdlFractions wdl_fractions(const WdlModel& model, double score, int material);

// The per-mille shares the engine reports for a score of the search (a mate score wins or
// loses outright) with the given material on the board.
Wdl wdl_of(int score, int material);

// The shares for a score of the search at position p: a sure draw when the evaluation knows
// that neither side can win with the material on the board (unless the score is a mate),
// else wdl_of with p's material.
Wdl wdl_at(const board::Position& p, int score);

}  // namespace shell
