// eval/evaluate.h: the static evaluation of the current position, which also leaves the
// attack, x-ray and check information of the current state valid.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/material_table.h"
#include "eval/pawn_hash.h"
#include "eval/piece_terms.h"

namespace eval {

// The widest window: no lazy exit.
constexpr int FULL_WINDOW_LOW = -2147418112;
constexpr int FULL_WINDOW_HIGH = 2147418112;

// Scores the current position into its state (eval from the side to move's view, and the
// bookkeeping fields).  low and high are a window from the view of the side that made the
// last move; a cheap estimate far outside it is accepted instead of a full evaluation.
// move is the move just made (0 for none or the null move).
void evaluate(board::Position& p, int low, int high, board::Move move);

// Whether neither side can win with the material on the board: no pawns, rooks or queens,
// and at most one knight or bishop a side.  The evaluation scores every such position 0.
// (A mate can still happen in some of them, a king walled in by its own knight, but never by
// force.)
bool drawn_by_material(const board::Position& p);

// With Use NNUE on: whether the network scores positions of this material (the eval_flags
// of the material table) or the classical evaluation keeps them (KPK, bishop and knight).
bool network_replaces(uint8_t flags);
// With Use NNUE on: the score the evaluation makes of the network's score (both from the
// side to move's view): the rules that hold whatever gave the score (fifty-move damping,
// a stalemated bare king, material that cannot win, a lone minor piece or a side without
// pawns that cannot win).
// fields: p's attack fields.
int network_final_score(const board::Position& p, uint8_t flags, const AttackFields& fields, int score);

// The TripleBase probe the evaluation consults for positions with few men.  Installed by
// the tablebase subsystem; until then it never answers.  ready: TripleBases are loaded and
// the evaluation may probe them.  probe (attack fields valid): value 1 win, 0 draw, -1 loss
// for the side to move; false when there is no answer.
struct TriplebaseHook {
  bool (*ready)();
  bool (*probe)(board::Position& p, int& value);
};
extern TriplebaseHook triplebase_hook;

// The network's scores as the search sees them, in percent of what the network gives: the
// search's margins were tuned on the classical evaluation's scale, and a network trained to
// predict results may be better used a little wider or narrower.  Set by the (unadvertised)
// NetworkScale option; changes only between searches.
extern int network_scale_percent;
constexpr int DEFAULT_NETWORK_SCALE_PERCENT = 100;

// The final combination of a full evaluation, White's view: blend, scale, pawn damping,
// bishop-and-knight mating, fifty-move damping and draw recognition.  positional is the
// packed accumulator (pawn entry score + piece-square sum + piece terms).
template <board::Color Us>
int combine_evaluation(const board::Position& p, const MaterialProbe& material, const PawnEntry& pawns,
                       int32_t positional, const AttackFields& fields);

}  // namespace eval
