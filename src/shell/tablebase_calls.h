// The shell's calls into the tablebase subsystem: start-up, the directory and cache
// options, the evaluation-probe permission and the root probe.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace shell {

// Start-up: the empty TotalBase registry with its 1 MB block cache, the TripleBase tables.
void init_tablebases();

// LurraTotalBaseDir: registers the TotalBase files found in the directory.
void register_totalbases(const char* directory);
// LurraTripleBaseDir: replaces the loaded TripleBase set by the files of the directory.
void load_triplebases(const char* directory);
// LurraTotalBaseCacheSize: rebuilds the block cache with the size in MB (a power of two).
void resize_totalbase_cache(int64_t megabytes);

// Lets the evaluation probe the TripleBases again (position command, search start).
void allow_triplebase_eval();

// Before the search proper: true when the TotalBases settle the root, in which case the
// probe has set search::best_move and written its line; with MultiPV, the best moves' lines
// in order, each with its score by the tables.  A root they leave to the search may come
// with the moves it is to choose among (search::tablebase_root_moves).
bool root_tablebase_probe(board::Position& p);

}  // namespace shell
