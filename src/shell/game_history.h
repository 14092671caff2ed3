// Keeping a game of any length within the state stack and the key history.
//
// Both hold STATE_STACK_SIZE entries, shared by the moves of the game (played by the
// position command) and the deepest search line on top of them.  Repetition tests never
// look further back than the last capture or pawn move, and never more than 100 plies
// (the rule-50 counter ends the game there), so older positions can be dropped.
#pragma once

#include "board/position.h"

namespace shell {

// Room kept free above the game for a search line of up to 255 plies and its root, with
// some slack for the output code that replays the principal variation.
constexpr int SEARCH_LINE_ROOM = 256 + 16;
// The game may use the stack up to this entry index before older positions are dropped.
constexpr int GAME_STATE_LIMIT = board::STATE_STACK_SIZE - SEARCH_LINE_ROOM;
// How far back a repetition can matter: with rule50 at 100 the position is a draw anyway.
constexpr int REPETITION_WINDOW = 100;

// Called before each move of the game: when the next move would reach GAME_STATE_LIMIT in
// the state stack or the key history, drops what repetition detection no longer needs.
void make_room_for_move(board::Position& p);

// Keeps only the positions since the last capture, pawn or castling move (at most
// REPETITION_WINDOW plies back) and the current one: they move down to the state entries
// from 1 upwards, entry 0 becomes the all-zero sentinel, and the key history moves with
// them.
void compact_game_history(board::Position& p);

}  // namespace shell
