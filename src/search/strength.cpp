#include "search/strength.h"

#include <algorithm>

#include "board/legal_moves.h"
#include "board/score_range.h"
#include "board/tables.h"
#include "search/driver_state.h"

namespace search {

using namespace board;

EvalNoise eval_noise;

namespace {

// Scores beyond this are wins the evaluation or the search knows for certain: tablebase
// wins (the evaluation marks them exact from here on) and mates.
constexpr int CERTAIN_WIN = 15000;

// The root choice of the running search: how many lines, how far below the best, and the
// seed that picks among them.  Thread 0 alone, between searches or at the root.
struct RootChoice {
  int lines = 1;
  int margin = 0;
  uint64_t seed = 0;
};
RootChoice root_choice;

// A 64-bit mix whose every output bit depends on every input bit.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// C has nothing but its king, and the other side a queen or a rook: a won ending that any
// search converts when its evaluation leads the way.
template <Color C> bool bare_king_against_major(const Position& p) {
  constexpr Color Them = ~C;
  return all_of<C>(p) == square_bit[king_sq_of<C>(p)] &&
         (pieces_of<Them>(p, QUEEN) | pieces_of<Them>(p, ROOK)) != 0;
}

// Whether the move that led to the root captured and a legal move takes back on its square.
bool recapture_possible(Position& root, const LegalMoves& legal) {
  const PositionState& st = *root.state;
  if (!st.captured || !st.move) return false;
  const Square square = move_to(st.move);
  for (const Move m : legal)
    if (move_to(m) == square && captured_by(root, m) != EMPTY) return true;
  return false;
}

}  // namespace

bool simple_won_ending(const Position& p) {
  return bare_king_against_major<WHITE>(p) || bare_king_against_major<BLACK>(p);
}

int evaluation_noise(uint64_t seed, uint64_t key, int amplitude) {
  const uint64_t h = mix(seed ^ mix(key));
  const int64_t sum = int64_t(h & 0xFFFF) + int64_t((h >> 16) & 0xFFFF) - 0xFFFF;  // -65535 ... 65535
  return int(sum * amplitude / 0xFFFF);
}

void evaluate_with_noise(Position& p, int low, int high, Move move) {
  const int a = eval_noise.amplitude;
  eval::evaluate(p, low - a, high + a, move);
  PositionState& st = *p.state;
  // Exact scores and the evaluation's draws (which it scores 0) stay as they are, and so does
  // a bare king's position, whose mate the evaluation's guidance must find undisturbed.
  if (st.eval_exact || st.eval == 0 || simple_won_ending(p)) return;
  st.eval += evaluation_noise(eval_noise.seed, st.key, a);
}

void begin_playing_level(const PlayingLevel& level, Position& root) {
  eval_noise = {};
  root_choice = {};
  if (!level.limited) return;
  const LegalMoves legal = legal_moves(root);
  // One move, a recapture or a won ending: played as at full strength (within the budget).
  if (legal.count <= 1 || recapture_possible(root, legal) || simple_won_ending(root)) return;
  eval_noise = {level.noise_cp > 0, level.seed, std::max(level.noise_cp, 0)};
  root_choice = {std::max(level.lines, 1), std::max(level.choice_margin_cp, 0), level.seed};
}

int root_choice_lines() { return root_choice.lines; }

void note_iteration_score(int score) {
  // At full strength nothing is written: helper threads read the noise's switch.
  if (score <= CERTAIN_WIN || (!eval_noise.on && root_choice.lines <= 1)) return;
  eval_noise.on = false;
  root_choice.lines = 1;
}

void make_root_choice(uint64_t root_key) {
  if (root_choice.lines <= 1 || multipv_lines <= 1) return;
  // The lines of the last finished iteration, all searched to the same depth: the lines of
  // an iteration the budget cut short would be judged at two depths at once.  Before the
  // first iteration is over, the lines found so far.
  const PvLine* lines[MAX_MULTIPV];
  int n = 0;
  if (finished_lines[0].move)
    while (n < multipv_lines && finished_lines[n].move) lines[n] = &finished_lines[n], ++n;
  else
    n = current_lines(lines);
  if (n <= 1) return;
  int best = lines[0]->score;
  for (int i = 1; i < n; ++i) best = std::max(best, lines[i]->score);
  if (best > CERTAIN_WIN) return;
  // Each line within the margin of the best draws a bonus of up to the margin; the highest
  // sum is played.  A move so chosen scores at most the margin below the best, and the
  // further below it is, the rarer its pick.
  const PvLine* chosen = nullptr;
  int64_t chosen_value = 0;
  for (int i = 0; i < n; ++i) {
    const PvLine& line = *lines[i];
    if (line.score < best - root_choice.margin) continue;
    const uint64_t draw = mix(root_choice.seed ^ mix(root_key ^ (uint64_t(line.move) << 40)));
    const int64_t value = int64_t(line.score) * 1024 + int64_t(draw % uint64_t(root_choice.margin * 1024 + 1));
    if (!chosen || value > chosen_value) chosen = &line, chosen_value = value;
  }
  best_move = chosen->move;
  root_score = chosen->score;
  best_move_depth = chosen->depth;
}

}  // namespace search
