/*
 * Plays the listed moves one by one on the position read from the FEN part, checking each against
 * the legal moves before it is made.
 */
#include "game_position.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "../board/test_fen.h"
#include "board/make_move.h"
#include "board/move_text.h"

namespace test_support {

board::Position& set_game(board::Position& p, const std::string& fen_and_moves) {
  const size_t moves_at = fen_and_moves.find(" moves");
  // Without " moves", moves_at is npos and substr takes the whole text.
  test_fen::set_fen(p, fen_and_moves.substr(0, moves_at));
  if (moves_at == std::string::npos) return p;
  std::istringstream words(fen_and_moves.substr(moves_at + 6));
  for (std::string word; words >> word;) {
    // The word is read against p as it now stands, so earlier moves must already be made.
    const board::Move m = board::move_from_word(p, word.c_str());
    const std::vector<board::Move> legal = test_fen::legal_moves(p);
    if (std::find(legal.begin(), legal.end(), m) == legal.end())
      throw std::invalid_argument("no legal move " + word + " in " + fen_and_moves);
    board::make_move_uncounted(p, m);
  }
  return p;
}

}  // namespace test_support
