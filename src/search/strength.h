// A reduced playing level inside the search: noise on the evaluations the search makes and a
// choice among the best root moves, both fixed by the game's seed and the position, so that a
// level plays the same moves on any machine.  The node budget that goes with a level is the
// search's ordinary node limit (SearchLimits::nodes); the shell maps a rating onto all three.
//
// The weakening is switched off where it would only throw a result away: in positions the
// evaluation scores exactly (tablebase results, mates), in its recognised draws, against a
// bare king facing a queen or a rook, once the search sees a forced win for the side to move,
// when the root has only one legal move and when it can recapture on the square of the last
// capture.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/evaluate.h"

namespace search {

// What a reduced level asks of a search, beside its node budget.  With limited false the
// search plays at full strength and the other fields are not read.
struct PlayingLevel {
  bool limited = false;
  uint64_t seed = 0;          // the game's seed; the same seed gives the same noise and choices
  int noise_cp = 0;           // largest noise added to an evaluation, centipawns
  int lines = 1;              // root moves ranked exactly, the candidates of the root choice
  int choice_margin_cp = 0;   // how far below the best line a chosen move may score
  // The shell's: bestmove is not written before this many microseconds from the search's
  // start (0: at once).  The search itself never reads it.
  int64_t answer_floor_us = 0;
};

// The noise of the running search: on only at a limited level, and read by thread 0 alone
// (a limited level searches on one thread).
struct EvalNoise {
  bool on = false;
  uint64_t seed = 0;
  int amplitude = 0;
};
extern EvalNoise eval_noise;

// A bare king against a queen or a rook (and whatever else): won for the other side, by a
// mate that needs no more than the evaluation's guidance and a modest search.
bool simple_won_ending(const board::Position& p);

// The noise a position gets at that seed and amplitude: within +-amplitude, more often small
// than large (the sum of two uniform draws), and a function of nothing but its arguments.
int evaluation_noise(uint64_t seed, uint64_t key, int amplitude);

// eval::evaluate with the running level's noise added to the score of the new position; the
// lazy window is widened by the amplitude so that the estimate it accepts is still outside
// the window once the noise is added.
void evaluate_with_noise(board::Position& p, int low, int high, board::Move move);

// Every evaluation the search makes after one of its moves goes through here.
inline void evaluate_node(board::Position& p, int low, int high, board::Move move) {
  if (!eval_noise.on) [[likely]] {
    eval::evaluate(p, low, high, move);
    return;
  }
  evaluate_with_noise(p, low, high, move);
}

// Sets the running search's level up for the prepared root (at its search ply 0): the noise,
// and the root choice's lines, each off where the root asks for full strength.
void begin_playing_level(const PlayingLevel& level, board::Position& root);

// Root lines the depth loop searches for the root choice (1 when there is no choice).
int root_choice_lines();

// After every finished iteration, with the root's score: a forced win for the side to move
// ends the noise and the choice for the rest of the search.
void note_iteration_score(int score);

// After the depth loop: the level's pick among the lines found, which becomes the best move
// (with its score and depth).  Without a choice the best move stays.
void make_root_choice(uint64_t root_key);

}  // namespace search
