// The tablebase probes and the subsystem's entry points.  TotalBases settle the move at the
// root before the search proper; TripleBases answer win, draw or loss inside the search,
// resolving captures (and, with five men, check evasions) one move further.
//
// Where the rest of the engine calls in:
//   start-up:                init_tablebases()                    (prints the cache line)
//   LurraTotalBaseDir:       register_totalbase_directories(dir)  (totalbase_registry.h)
//   LurraTripleBaseDir:      load_triplebases(dir)                (triplebase.h)
//   LurraTotalBaseCacheSize: resize_totalbase_cache(mb)           (block_cache.h)
//   position command, search start: triplebase_eval_allowed = true (triplebase.h)
//   search driver, once per search before the helpers start: root_tablebase_probe
//                            (root_settlement.h)
//   evaluation and root-move filter: triplebase_probe_ready() and probe_triplebase
#pragma once

#include "board/position.h"
#include "tablebase/block_cache.h"
#include "tablebase/totalbase_registry.h"
#include "tablebase/triplebase.h"

namespace tablebase {

// Both registries empty, the 1 MB block cache, the TripleBase flags as at start-up (not
// loaded, evaluation probe allowed).
void init_tablebases();

// TotalBase values, from the side to move's view: a win, a draw, and from SHORTEST_LOSS on
// SHORTEST_LOSS + n, mated in n moves.
constexpr int WIN_VALUE = 1, DRAW_VALUE = 2, SHORTEST_LOSS = 3;

// TotalBase value of the position, from the side to move's view: 1 win, 2 draw, 3 + n a loss
// in n moves.  Blocked pairs are tried as units first.  False when no TotalBase knows it.
bool probe_totalbase(board::Position& p, int& value);
// The same for a position with an en-passant square: the better, for the side to move, of
// the stored value and the legal en-passant captures.
bool probe_totalbase_ep(board::Position& p, int& value);

// One TripleBase read: 1 win, 0 draw, -1 loss for the side to move.  Counts a tablebase hit.
bool probe_triplebase_table(board::Position& p, int& value);
// The full TripleBase probe with captures (and, with five men or more, check evasions)
// resolved by looking one move further.  Needs the attack fields of the current state; the
// position is returned unchanged.  False when any position it needs has no table, or it has
// castling rights or an en-passant square.
bool probe_triplebase(board::Position& p, int& value);
// Whether the evaluation may call probe_triplebase: TripleBases loaded and allowed.
bool triplebase_probe_ready();

}  // namespace tablebase
