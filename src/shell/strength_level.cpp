#include "shell/strength_level.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>

#include "shell/go_command.h"

namespace shell {

bool limit_strength_option = false;
int elo_option = DEFAULT_ELO;
int skill_option = MAX_SKILL;
bool analyse_mode_option = false;
uint64_t fixed_seed_option = 0;

namespace {

uint64_t current_seed = 0;

// The levels, by rating; a rating between two rows gets the node budget interpolated on a
// log scale and the rest linearly.  Calibrating the levels means changing this table alone.
// The rows from 1400 to 2400 are the levels of the README's table, each measured against the
// two anchors that bracket it; the others follow what levels measured around them showed
// (36 to 64 games each): from 2200 up a doubling of the budget is worth about 110, below it
// the noise and the root choice do most of the weakening, and the budget stays above what a
// first iteration needs.
struct LevelRow {
  int elo;
  LevelParameters level;
};
constexpr LevelRow LEVEL_TABLE[] = {
    {1320, {260, 162, 4, 102}},
    {1400, {300, 153, 4, 100}},
    {1600, {554, 135, 3, 90}},
    {1800, {1100, 116, 3, 78}},
    {2000, {2000, 80, 2, 52}},
    {2200, {3200, 52, 1, 0}},
    {2300, {7000, 33, 1, 0}},
    {2400, {17000, 25, 1, 0}},
    {2500, {37000, 20, 1, 0}},
    {2600, {70000, 15, 1, 0}},
    {2700, {137000, 10, 1, 0}},
};
static_assert(LEVEL_TABLE[0].elo == MIN_ELO && std::end(LEVEL_TABLE)[-1].elo == MAX_ELO);

// Below a minute on the clock an instant answer is no surprise; above it a level waits this
// long before it answers, as a person would.
constexpr int64_t PACE_CLOCK_US = 60000000;
constexpr int64_t PACE_FLOOR_US = 300000;

// Against a bare king every level searches at least this much, enough to drive the king to
// the edge and mate it in good time: a level is weak, not unable to win a won game.
constexpr uint64_t WON_ENDING_NODES = 5000;

int interpolate(int a, int b, double t) { return int(std::lround(a + (b - a) * t)); }

}  // namespace

int skill_elo(int skill) {
  const int s = std::clamp(skill, 0, MAX_SKILL - 1);
  return MIN_ELO + (MAX_ELO - MIN_ELO) * s / (MAX_SKILL - 1);
}

int requested_elo() {
  if (limit_strength_option) return std::clamp(elo_option, MIN_ELO, MAX_ELO);
  return skill_option < MAX_SKILL ? skill_elo(skill_option) : 0;
}

LevelParameters level_parameters(int elo) {
  const int e = std::clamp(elo, MIN_ELO, MAX_ELO);
  const LevelRow* upper = LEVEL_TABLE + 1;
  while (upper->elo < e) ++upper;
  const LevelRow& lower = upper[-1];
  const double t = double(e - lower.elo) / (upper->elo - lower.elo);
  const LevelParameters& a = lower.level;
  const LevelParameters& b = upper->level;
  const double nodes = std::exp(std::log(double(a.nodes)) * (1 - t) + std::log(double(b.nodes)) * t);
  return {uint64_t(std::llround(nodes)), interpolate(a.noise_cp, b.noise_cp, t), interpolate(a.lines, b.lines, t),
          interpolate(a.margin_cp, b.margin_cp, t)};
}

void draw_game_seed() {
  if (fixed_seed_option) {
    current_seed = fixed_seed_option;
    return;
  }
  std::random_device device;
  current_seed = (uint64_t(device()) << 32) ^ device();
}

uint64_t game_seed() { return current_seed; }

void apply_playing_level(search::SearchLimits& limits, const GoWords& words, const board::Position& p) {
  const int elo = requested_elo();
  if (!elo || words.infinite || analyse_mode_option) return;
  const LevelParameters level = level_parameters(elo);
  const uint64_t budget = search::simple_won_ending(p) ? std::max(level.nodes, WON_ENDING_NODES) : level.nodes;
  limits.nodes = limits.nodes ? std::min(limits.nodes, budget) : budget;
  limits.threads = 1;
  limits.level.limited = true;
  limits.level.seed = current_seed;
  limits.level.noise_cp = level.noise_cp;
  limits.level.lines = level.lines;
  limits.level.choice_margin_cp = level.margin_cp;
  const int64_t own_time = p.white_to_move ? words.white_time : words.black_time;
  const bool own_limits = words.depth != search::NO_DEPTH_LIMIT || words.nodes || words.movetime != UNLIMITED_US;
  if (!limits.analysis && !words.ponder && !own_limits && own_time > PACE_CLOCK_US)
    limits.level.answer_floor_us = std::min(PACE_FLOOR_US, limits.time.soft_us);
}

}  // namespace shell
