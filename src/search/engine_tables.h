// The tables every search reads, built once at start-up, and what a new game clears of them
// and of the driver's memory.  The shell's start-up, ucinewgame and Clear Hash use them, and
// so do the tests and tools that search without the shell.
#pragma once

#include "search/tt.h"

namespace search {

// In their order: the transposition table and the pawn hash at the given sizes, the history,
// the capture scores, the board tables and keys, and the evaluation's tables (the material
// table from the current piece values, the piece-square and pawn-ending tables, the KPK
// bitbases).  TTClear::IN_BACKGROUND leaves the transposition table's clear to a thread of
// its own (see tt_resize).
void build_engine_tables(int hash_megabytes, int pawn_hash_megabytes, TTClear tt_clear = TTClear::NOW);

// What a new game forgets of the last search besides its tables: a depth of 1000 keeps the
// first search from taking the instant move, and the hash shortcut is disarmed.
void reset_search_memory();

// Every table the search and the evaluation fill: the transposition and PV tables, the
// history and gain tables, the evaluation's caches.
void clear_search_tables();

}  // namespace search
