// The engine's one board record, on which every command acts, and the new-game work.
#pragma once

#include "board/position.h"

namespace shell {

// Owned by the command loop; the search works on copies of it.
extern board::Position main_position;

// Gives main_position its state stack (zeroed, the second entry current).
void init_main_position();

// ucinewgame, also run once at start-up: the initial position with all castling rights,
// the history and gain tables reset, new_game_pending set.
void new_game(board::Position& p);

}  // namespace shell
