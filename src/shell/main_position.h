// The engine's one board record, on which every command acts, and the new-game work.
#pragma once

#include "board/position.h"
#include "search/tt.h"

namespace shell {

// Owned by the command loop; the search works on copies of it.
extern board::Position main_position;

// Gives main_position its state stack (zeroed, the second entry current).
void init_main_position();

// The start-up's tables in their order: main_position's state stack, the transposition
// table and the pawn hash at the given sizes, the history, the capture scores, the board
// tables and keys, and the evaluation's tables (the material table from the current piece
// values, the piece-square and pawn-ending tables, the KPK bitbases).  new_game needs all
// of them.  The engine's start-up leaves the transposition table's clear to the background
// (see tt_resize).
void init_engine_tables(int hash_megabytes, int pawn_hash_megabytes,
                        search::TTClear tt_clear = search::TTClear::NOW);

// Waits for what the start-up leaves to the background or to the first search: the
// transposition table's clear, the parallel search's work slots and, with more than one
// search thread, the helper threads.  isready calls it, so that readyok promises a first
// search as quick as any later one.  During a search or a perft count (which found them
// done or need none of them) it does nothing.
void finish_start_up();

// ucinewgame: the initial position with all castling rights, every search table cleared
// (transposition and PV tables, history and gain tables, the evaluation's caches),
// new_game_pending set.
void new_game(board::Position& p);

// Clear Hash: what a new game forgets of the searches before it (the transposition and PV
// tables, the history and gain tables, the evaluation's caches, the memory of the last
// search's depth), while the position stays.
void clear_hash();

// new_game at start-up, directly after init_engine_tables: the same position and tables,
// without clearing again the tables that are still empty.
void start_first_game(board::Position& p);

}  // namespace shell
