// The range of the search's scores and the mate scores at its ends, for every subsystem that
// produces, tests or writes scores.  A score is from the side to move's view; a side mated
// at ply p of a search (p plies below its root) scores p - MATE.
#pragma once

namespace board {

// The side to move at the root is mated: -MATE.  Mating at ply p scores MATE - p.
constexpr int MATE = 30000;
// Beyond +-MATE_BOUND the search treats a score as a mate score: it leaves the aspiration
// window, takes no instant move from the table and stops pruning losing moves.
constexpr int MATE_BOUND = 25000;
// No node below the root scores beyond a mate given or taken one ply from the root; a
// null-window routine answers a bound beyond it with this limit at once.
constexpr int NODE_SCORE_LIMIT = MATE - 1;
// Wider than every score: a score inside (-SCORE_INFINITY, SCORE_INFINITY) bounds nothing.
constexpr int SCORE_INFINITY = 32767;

// Mate in n moves for the side to move: the mating move is the (2n - 1)th ply.
constexpr int mate_in(int moves) { return MATE - (2 * moves - 1); }
// Mated in n moves: the mating move is the (2n)th ply.
constexpr int mated_in(int moves) { return 2 * moves - MATE; }

// Scores beyond +-MATE_TEXT_BOUND (within 1024 plies of a mate) are written as moves to mate.
constexpr int MATE_TEXT_BOUND = MATE - 1024;
constexpr bool is_mate_text_score(int score) { return score > MATE_TEXT_BOUND || score < -MATE_TEXT_BOUND; }

// The moves to mate of such a score: positive when the side to move mates (MATE - 1 and
// MATE - 2 are both a mate in 1), negative when it is mated, 0 when it is mated already.
constexpr int moves_to_mate(int score) { return score > 0 ? (MATE + 1 - score) / 2 : (-MATE - score) / 2; }

}  // namespace board
