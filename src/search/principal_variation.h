// The principal variation of a root move as the tables know it.  The search keeps no line
// of its own: the variation is rebuilt by walking the position forward along the moves that
// pv_table (exact results) and then the transposition table give, checking each before it is
// played, and back again.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace search {

// Longest variation the walk follows, in positions after the root.
constexpr int MAX_PV_KEYS = 250;
constexpr int MAX_PV_MOVES = MAX_PV_KEYS + 1;

// The move the tables give for a position: pv_table first, then the first transposition-table
// entry of the key's bucket that holds the key; 0 when neither has one.
board::Move table_move(uint64_t key);

// Fills moves with the variation that starts with `first` (a legal move at p) and returns its
// length.  It ends at a repeated position, a missing or invalid table move, a move that
// would leave the king in check, MAX_PV_KEYS positions or a rule-50 count above 100.  p is
// returned as it was; no node is counted and the poll never runs.
int principal_variation(board::Position& p, board::Move first, board::Move* moves);

// Makes m (uncounted) and evaluates the new position with the full window, which also
// fills the attack information the validity test needs.
void make_and_evaluate(board::Position& p, board::Move m);

// The move-validity test for the side to move.
bool valid_for_side_to_move(const board::Position& p, board::Move m);

}  // namespace search
