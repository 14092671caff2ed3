// Pseudo-legal move generators.  Each writes ScoredMove entries for the side to move Us
// into a caller's array, ends the list with 0 and returns a pointer to that 0.
#pragma once

#include "board/position.h"

namespace board {

// Room any generator may need, terminator included.
constexpr int MAX_MOVES = 256;

template <Color Us> ScoredMove* generate_captures(const Position& p, ScoredMove* list, Bitboard targets);
template <Color Us> ScoredMove* generate_quiets(const Position& p, ScoredMove* list);
template <Color Us> ScoredMove* generate_evasions(const Position& p, ScoredMove* list, Bitboard targets);
template <Color Us> ScoredMove* generate_gain_quiets(const Position& p, ScoredMove* list, int min_gain);
template <Color Us> ScoredMove* generate_quiet_checks(const Position& p, ScoredMove* list, Bitboard excluded);

// Every pseudo-legal move of the side to move: the evasions when in check, else the
// captures of every enemy piece followed by the quiet moves.  Needs valid attack fields.
ScoredMove* generate_all(const Position& p, ScoredMove* list);
// The same for a caller that knows the side to move.
template <Color Us> ScoredMove* generate_all(const Position& p, ScoredMove* list);

}  // namespace board
