/*
 * Decides when a self-play game is over, in two independent ways. rules_ending judges the current
 * position with the history in its state stack, while Adjudicator carries its counts from one
 * score to the next and so needs a new object for a new game. While the game goes on both return
 * Ending::NONE, and the DRAW beside it then means nothing.
 */
#include "nnue/training/game_end.h"

#include "board/bitops.h"
#include "board/legal_moves.h"

namespace training {

using namespace board;

const char* ending_name(Ending e) {
  static constexpr const char* names[ENDING_KINDS] = {
      "none", "checkmate", "stalemate", "repetition", "fifty moves", "insufficient material", "tablebase",
      "adjudicated win", "adjudicated draw"};
  return names[int(e)];
}

bool insufficient_material(const Position& p) {
  const Bitboard heavy = p.piece_bb[W_PAWN] | p.piece_bb[B_PAWN] | p.piece_bb[W_ROOK] | p.piece_bb[B_ROOK] |
                         p.piece_bb[W_QUEEN] | p.piece_bb[B_QUEEN];
  if (heavy) return false;
  const Bitboard knights = p.piece_bb[W_KNIGHT] | p.piece_bb[B_KNIGHT];
  const Bitboard light = p.piece_bb[W_LIGHT_BISHOP] | p.piece_bb[B_LIGHT_BISHOP];
  const Bitboard dark = p.piece_bb[W_DARK_BISHOP] | p.piece_bb[B_DARK_BISHOP];
  if (popcount(knights | light | dark) <= 1) return true;
  // A knight beside another minor piece counts as enough material.
  return !knights && (!light || !dark);
}

namespace {

// The position has occurred twice before, with the same side to move, since the last
// capture, pawn move or castling.
bool third_occurrence(const Position& game) {
  const int64_t current = game.state - game.state_stack;
  const uint64_t key = game.state->key;
  int seen = 0;
  // Steps of two keep the same side to move. With current = 8 and 8 reversible plies, entries 6, 4
  // and 2 are compared; entry 0 is not.
  for (int64_t i = current - 2; i >= 1 && current - i <= game.state->reversible_plies; i -= 2)
    if (game.state_stack[i].key == key && ++seen == 2) return true;
  return false;
}

}  // namespace

GameEnd rules_ending(Position& game) {
  const GameResult side_to_move_loses = game.white_to_move ? GameResult::BLACK_WINS : GameResult::WHITE_WINS;
  if (legal_moves(game).empty())
    return in_check(game) ? GameEnd{Ending::CHECKMATE, side_to_move_loses} : GameEnd{Ending::STALEMATE, GameResult::DRAW};
  if (game.state->rule50 >= 100) return {Ending::FIFTY_MOVES, GameResult::DRAW};
  if (third_occurrence(game)) return {Ending::REPETITION, GameResult::DRAW};
  if (insufficient_material(game)) return {Ending::INSUFFICIENT_MATERIAL, GameResult::DRAW};
  return {};
}

GameEnd Adjudicator::add(int white_score) {
  ++plies_;
  // One score outside the range restarts a run: 2600, 2600, 2400, 2600 leaves white_wins_ at 1.
  white_wins_ = white_score >= WIN_SCORE ? white_wins_ + 1 : 0;
  black_wins_ = white_score <= -WIN_SCORE ? black_wins_ + 1 : 0;
  level_ = white_score >= -DRAW_SCORE && white_score <= DRAW_SCORE ? level_ + 1 : 0;
  if (white_wins_ >= WIN_PLIES) return {Ending::ADJUDICATED_WIN, GameResult::WHITE_WINS};
  if (black_wins_ >= WIN_PLIES) return {Ending::ADJUDICATED_WIN, GameResult::BLACK_WINS};
  // plies_ already includes this score, so the 41st is the first that can end in a draw.
  if (level_ >= DRAW_PLIES && plies_ > DRAW_AFTER_PLY) return {Ending::ADJUDICATED_DRAW, GameResult::DRAW};
  return {};
}

}  // namespace training
