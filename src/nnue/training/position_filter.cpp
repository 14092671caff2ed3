/*
 * Replays one recorded game on a board and turns the positions that pass the filters into training
 * positions, tallying why the others were dropped. The board must stand at the game's start
 * position on entry, and it is left after the last move.
 */
#include "nnue/training/position_filter.h"

#include <cstdlib>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/score_range.h"

namespace training {

FilterCounts& FilterCounts::operator+=(const FilterCounts& o) {
  games += o.games;
  positions += o.positions;
  mate_score += o.mate_score;
  large_score += o.large_score;
  early_ply += o.early_ply;
  in_check += o.in_check;
  capture_or_promotion += o.capture_or_promotion;
  kept += o.kept;
  return *this;
}

namespace {

// Long games would run past the end of the state stack: the current state moves back to the
// stack's start, which the moves made from here on never look behind.
void keep_room_on_state_stack(board::Position& p) {
  if (p.state - p.state_stack < board::STATE_STACK_SIZE - 8) return;
  // The copy comes before the pointer moves, while p.state still points at the current state.
  p.state_stack[1] = *p.state;
  p.state = p.state_stack + 1;
  p.key_count = 0;
}

}  // namespace

void collect_positions(board::Position& p, const std::vector<RecordedMove>& moves, GameResult result,
                       const PositionFilters& filters, FilterCounts& counts,
                       std::vector<TrainingPosition>& out) {
  ++counts.games;
  const int white_result = int(result);
  for (size_t ply = 0; ply < moves.size(); ++ply) {
    const RecordedMove& m = moves[ply];
    ++counts.positions;
    const int magnitude = std::abs(int(m.score));
    // The first test that matches takes the position, so each is counted under one reason. Mate
    // scores go first, whatever max_score is.
    if (magnitude >= board::MATE_BOUND) {
      ++counts.mate_score;
    } else if (magnitude >= filters.max_score) {
      ++counts.large_score;
    } else if (int(ply) < filters.min_ply) {
      ++counts.early_ply;
    } else {
      // in_check reads the attack fields, so they are computed first; positions already dropped by
      // score or ply skip this work.
      board::compute_attacks(p);
      if (board::in_check(p)) {
        ++counts.in_check;
      } else if (board::captured_by(p, m.move) != board::EMPTY || board::is_en_passant(m.move) ||
                 board::is_promotion(m.move)) {
        ++counts.capture_or_promotion;
      } else {
        ++counts.kept;
        // The result is turned to the side to move's view: a White win, 2, becomes 0 with Black to
        // move, and a draw stays 1.
        out.push_back(make_training_position(p, m.score, p.white_to_move ? white_result : 2 - white_result));
      }
    }
    // Dropped positions are played on too, since later moves build on them.
    board::make_move_uncounted(p, m.move);
    keep_room_on_state_stack(p);
  }
}

}  // namespace training
