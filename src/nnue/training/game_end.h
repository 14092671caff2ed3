// How a self-play game of the training data ends: by the rules (mate, stalemate, threefold
// repetition, the fifty-move rule, too little material to mate), or adjudicated from the
// search's scores long before, so that no time goes into positions whose result is clear.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "nnue/training/game_record.h"

namespace training {

enum class Ending : uint8_t {
  NONE,
  CHECKMATE,
  STALEMATE,
  REPETITION,
  FIFTY_MOVES,
  INSUFFICIENT_MATERIAL,
  TABLEBASE,
  ADJUDICATED_WIN,
  ADJUDICATED_DRAW,
};
constexpr int ENDING_KINDS = 9;
const char* ending_name(Ending e);

struct GameEnd {
  Ending ending = Ending::NONE;
  GameResult result = GameResult::DRAW;
};

// The rules' verdict on the current position of a game record (its state stack holds the
// game, as far back as the last capture or pawn move at least): mate and stalemate first (a
// mate on the hundredth half-move still counts), then the fifty-move rule, the third
// occurrence of the position, and material with which no side can mate (lone kings, a
// single minor piece, or bishops all on squares of one colour).  Computes the attack fields
// of the current state; the position is left as it was.
GameEnd rules_ending(board::Position& game);

// Whether no sequence of moves can mate: no pawns, rooks or queens, and at most one minor
// piece or only bishops all on squares of one colour.
bool insufficient_material(const board::Position& p);

// Ends a game on the search's scores, one per searched position in the order played,
// from White's view:
// - a win for a side once WIN_PLIES scores in a row give it at least WIN_SCORE;
// - a draw once DRAW_PLIES scores in a row lie within DRAW_SCORE of zero, from the searched
//   position after the DRAW_AFTER_PLY-th on.
class Adjudicator {
 public:
  static constexpr int WIN_SCORE = 2500, WIN_PLIES = 4;
  static constexpr int DRAW_SCORE = 5, DRAW_PLIES = 12, DRAW_AFTER_PLY = 40;

  // The score of the next searched position; the adjudicated end, or Ending::NONE.
  GameEnd add(int white_score);

 private:
  int plies_ = 0;
  int white_wins_ = 0;  // the run of scores winning for White
  int black_wins_ = 0;
  int level_ = 0;  // the run of scores near zero
};

}  // namespace training
