#include "long_game.h"

#include <random>
#include <stdexcept>

#include "../support/board_tables.h"
#include "../support/scratch_position.h"
#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/setup.h"
#include "board/tables.h"
#include "shell/fen_text.h"
#include "shell/position_command.h"

namespace session {

namespace {

using namespace board;

// One record, re-read from its FEN after every move so that a game of any length fits the
// state stack.
Position& scratch() {
  static const bool tables_built = [] {
    test_support::build_board_tables();
    return true;
  }();
  (void)tables_built;
  return test_support::scratch_position();
}

// The position after the move, re-read from its FEN (fresh stack, same game state).
void play(Position& p, Move move) {
  make_move_uncounted(p, move);
  const std::string fen = shell::fen_of(p);
  shell::read_fen(p, fen.c_str());
}

bool irreversible(const Position& p, Move move) {
  const int from = (move >> 6) & 63, to = move & 63;
  return kind_of(p.board[from]) == PAWN || p.board[to] != EMPTY;
}

// The position after the words from the start.
Position& replay(const std::vector<std::string>& moves) {
  Position& p = scratch();
  shell::read_fen(p, shell::START_FEN);
  for (const std::string& word : moves) {
    const Move wanted = board::move_from_word(p, word.c_str());
    if (!legal_moves(p).contains(wanted)) throw std::runtime_error("not a legal move: " + word);
    play(p, wanted);
  }
  return p;
}

}  // namespace

std::vector<std::string> long_game(int plies, uint32_t seed) {
  std::mt19937 random(seed);
  for (int attempt = 0; attempt < 100; ++attempt) {
    Position& p = scratch();
    shell::read_fen(p, shell::START_FEN);
    std::vector<std::string> game;
    while (int(game.size()) < plies) {
      const LegalMoves legal = legal_moves(p);
      // Near the rule-50 limit only pawn moves and captures; otherwise mostly quiet piece
      // moves, so that the game keeps its pieces and its pawns to push.
      const bool must_reset = p.state->rule50 >= 90;
      const bool any_move = !must_reset && random() % 8 == 0;
      std::vector<Move> wanted;
      for (Move m : legal)
        if (any_move || irreversible(p, m) == must_reset) wanted.push_back(m);
      if (wanted.empty() && !must_reset) wanted.assign(legal.begin(), legal.end());
      if (wanted.empty()) break;
      const Move move = wanted[random() % wanted.size()];
      char text[board::MOVE_TEXT_SIZE];
      game.push_back(board::move_to_text(p, move, text));
      play(p, move);
      if (legal_moves(p).empty()) break;  // mate or stalemate: try another game
    }
    if (int(game.size()) == plies) return game;
  }
  throw std::runtime_error("no long game found");
}

std::vector<std::string> legal_moves_after(const std::vector<std::string>& moves) {
  Position& p = replay(moves);
  std::vector<std::string> texts;
  char text[board::MOVE_TEXT_SIZE];
  for (Move m : legal_moves(p)) texts.push_back(board::move_to_text(p, m, text));
  return texts;
}

std::string fen_after(const std::vector<std::string>& moves) {
  const std::string fen = shell::fen_of(replay(moves));
  return fen.substr(0, fen.rfind(' '));
}

}  // namespace session
