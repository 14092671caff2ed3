// Adjustable strength: the options that ask for a reduced level (UCI_LimitStrength, UCI_Elo,
// Skill Level), the one table that turns a rating into what the search does at that level,
// the game's seed, and the level's part of a go command's limits.
//
// A level is defined by what the engine searches, never by how long it thinks: a node
// budget, noise on the evaluations and a choice among the best root moves (search/strength.h),
// all keyed to a seed drawn at each new game.  The clock can only cut such a search shorter.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search_control.h"

namespace shell {

struct GoWords;

// The UCI_Elo range, on the scale of the calibration (Stockfish's skill levels as rated in
// 2023 against engines of a computer blitz list).  MAX_ELO stays at least 100 below what the
// engine measures at full strength on that scale.
constexpr int MIN_ELO = 1320;
constexpr int DEFAULT_ELO = 1500;
constexpr int MAX_ELO = 2700;
// Skill Level 0 ... 19 are ratings from MIN_ELO to MAX_ELO in equal steps; 20 is full strength.
constexpr int MAX_SKILL = 20;

extern bool limit_strength_option;  // UCI_LimitStrength
extern int elo_option;              // UCI_Elo, within MIN_ELO ... MAX_ELO
extern int skill_option;            // Skill Level, within 0 ... MAX_SKILL
extern bool analyse_mode_option;    // UCI_AnalyseMode: every search at full strength
// LevelSeed (not advertised): a fixed game seed for tests and measurements; 0 draws a new
// seed at every new game.
extern uint64_t fixed_seed_option;

// What a level searches.
struct LevelParameters {
  uint64_t nodes;  // node budget per move
  int noise_cp;    // largest evaluation noise
  int lines;       // root lines ranked for the root choice
  int margin_cp;   // how far below the best line the choice may go
};

// The rating that Skill Level s (0 ... 19) stands for.
int skill_elo(int skill);
// The rating the options ask for; 0 for full strength.  With UCI_LimitStrength on, UCI_Elo
// decides and Skill Level is ignored.
int requested_elo();
// The level of a rating (clamped to MIN_ELO ... MAX_ELO), interpolated in the table.
LevelParameters level_parameters(int elo);

// A new game's seed (ucinewgame, start-up): fixed_seed_option, or a fresh random one.
void draw_game_seed();
uint64_t game_seed();

// The level's part of a go command's limits at p: nothing for full strength, go infinite or
// UCI_AnalyseMode; otherwise the level's noise, root choice and seed, a node budget that the
// go line's own node limit may lower, one thread, and on a clock of more than a minute a
// floor under the answer's time that the time plan's target caps.
void apply_playing_level(search::SearchLimits& limits, const GoWords& words, const board::Position& p);

}  // namespace shell
