// nnue/features.h: the board's pieces as the network's inputs, and the inputs the last move
// changed, read from the board after it.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "nnue/architecture.h"

namespace nnue {

// The network's kind of a board piece code's kind: both bishop kinds are one input kind.
constexpr int NETWORK_KIND[8] = {-1, 0 /*pawn*/, 1 /*knight*/, 5 /*king*/, 2, 2 /*bishops*/, 3 /*rook*/, 4 /*queen*/};

// The input of the piece `code` (a board piece code) on `square` in the view of side `view`.
constexpr int feature_of(board::Color view, int code, board::Square square) {
  return feature_index(view, board::color_of(code), NETWORK_KIND[board::kind_of(code)], square);
}

struct PieceOnSquare {
  uint8_t code;
  uint8_t square;
};

// What a move did to the inputs: pieces put down and pieces taken away (at most two each:
// castling moves two pieces, a capture with promotion takes two away).
struct MoveChange {
  PieceOnSquare added[2];
  PieceOnSquare removed[2];
  int added_count = 0;
  int removed_count = 0;
};

// The change of the move that led to the current state of `after`, whose board is the one
// after that move: state.move gives the squares and the kind of move, state.captured the
// piece taken, the board the piece now standing on the destination.  The null move
// (move 0) changes nothing.  Castling in Chess960 may leave the king or the rook where it
// stood; such a piece is neither taken away nor put down.
MoveChange last_move_change(const board::Position& after);

}  // namespace nnue
