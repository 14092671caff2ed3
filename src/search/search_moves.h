// The search's moves: every move and null move a search makes goes through these, which
// count a node for the thread's record and then let the board make the move.  Node counts
// (the benchmark's signature, the nodes limit) are the number of these calls.  The board's
// own routines count nothing and know nothing of threads or polls.
#pragma once

#include "board/make_move.h"
#include "board/position.h"

namespace search {

template <board::Color Us> inline void make_search_move(board::Position& p, board::Move m) {
  p.nodes.add(1);
  board::make_move<Us>(p, m);
}
template <board::Color Us> inline void unmake_search_move(board::Position& p, board::Move m) {
  board::unmake_move<Us>(p, m);
}

inline void make_search_null(board::Position& p) {
  p.nodes.add(1);
  board::make_null(p);
}
inline void unmake_search_null(board::Position& p) { board::unmake_null(p); }

}  // namespace search
