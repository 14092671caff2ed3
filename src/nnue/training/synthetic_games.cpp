/*
 * Plays games of random legal moves and scores each position by its material. random_game sets up
 * the start position, records each move with the score of the position it is played from, and then
 * takes the moves back so that p can serve again. The seed drives the choice of moves.
 */
#include "nnue/training/synthetic_games.h"

#include <random>

#include "board/bitops.h"
#include "board/make_move.h"
#include "board/legal_moves.h"
#include "board/setup.h"

namespace training {

int material_score(const board::Position& p) {
  using namespace board;
  // Indexed by piece kind; a kind with value 0 adds nothing, so the loop can run straight from
  // PAWN to QUEEN.
  constexpr int value[8] = {0, 100, 300, 0, 300, 300, 500, 900};
  int white = 0;
  for (int kind = PAWN; kind <= QUEEN; ++kind)
    white += value[kind] * (popcount(p.piece_bb[code_of(WHITE, kind)]) - popcount(p.piece_bb[code_of(BLACK, kind)]));
  return p.white_to_move ? white : -white;
}

namespace {

void set_start_position(board::Position& p) {
  using namespace board;
  clear_position(p);
  constexpr uint8_t back_rank[8] = {ROOK, KNIGHT, DARK_BISHOP, QUEEN, KING, LIGHT_BISHOP, KNIGHT, ROOK};
  for (int f = 0; f < 8; ++f) {
    p.board[f] = back_rank[f];
    p.board[8 + f] = W_PAWN;
    p.board[48 + f] = B_PAWN;
    // c8 is a light square and f8 a dark one: the bishops swap kinds on Black's rank.
    const int kind = back_rank[f] == DARK_BISHOP    ? int(LIGHT_BISHOP)
                     : back_rank[f] == LIGHT_BISHOP ? int(DARK_BISHOP)
                                                    : int(back_rank[f]);
    p.board[56 + f] = uint8_t(kind | BLACK_BIT);
  }
  p.white_to_move = 1;
  p.state->castling = WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO;
  // Called last, so that it finds the squares, the side to move and the castling rights in place.
  setup_position(p);
}

}  // namespace

Game random_game(board::Position& p, uint64_t seed, int max_plies) {
  std::mt19937_64 rng(seed);
  set_start_position(p);
  Game game{};
  for (int ply = 0; ply < max_plies; ++ply) {
    const board::LegalMoves moves = board::legal_moves(p);
    // Mate and stalemate end the game early, but the result still comes from the material alone.
    if (moves.empty()) break;
    const board::Move m = moves.moves[rng() % unsigned(moves.count)];
    game.moves.push_back({m, int16_t(material_score(p))});
    board::make_move_uncounted(p, m);
  }
  // Turned to White's view: +300 with Black to move is -300 for White.
  const int white_material = p.white_to_move ? material_score(p) : -material_score(p);
  game.result = white_material > 0 ? GameResult::WHITE_WINS : white_material < 0 ? GameResult::BLACK_WINS : GameResult::DRAW;
  // Moves can only be taken back newest first.
  for (auto it = game.moves.rbegin(); it != game.moves.rend(); ++it) board::unmake_move_by_side(p, it->move);
  return game;
}

}  // namespace training
