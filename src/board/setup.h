// Turning a filled board array and state entry into a complete, validated position.
#pragma once

#include "board/position.h"

namespace board {

// Set by setup_position when every test passes; cleared at its start.
extern bool position_valid;

// Derives bitboards, occupancy sets, king squares, keys, material and piece-square sum from
// board[], white_to_move, castling_rules and the current state's castling / ep_square /
// rule50 (reversible_plies starts as rule50), validates the position (fatal on failure; a castling right without its king and
// rook on the rules' squares is "arrocco illegale") and evaluates it once through
// setup_evaluate_hook.
void setup_position(Position& p);

// From-scratch values of the incremental fields, for checks and tests.
struct DerivedState {
  uint64_t key, pawn_key;
  uint32_t material;
  int32_t pst;
};
DerivedState derive_state(const Position& p);

// Zeroes the board part and the first 256 state entries, installs the standard castling
// rules, makes the second entry current, resets ply and key_count; the caller then fills
// board[] and the state (and the castling rules of a Chess960 game) and calls setup.
void clear_position(Position& p);

}  // namespace board
