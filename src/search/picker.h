// The staged move picker of the null-window searches and split points, the killer moves
// and the per-thread history updates that order its quiet moves.
#pragma once

#include <cstdint>

#include "board/history.h"
#include "board/movegen.h"
#include "board/position.h"

namespace search {

// Picker stages.  A node starts at one of PHASE_NORMAL, PHASE_CAPTURES_ONLY,
// PHASE_LOW_DEPTH or PHASE_LIST; after next_move returns, `phase` tells the caller which
// stage the move came from.  Note that the stage advances before its move is returned: the
// hash move comes back with the phase already at 1, killer1 with 4, killer2 with 5.
enum PickerPhase : int {
  // Normal order.
  PHASE_NORMAL = 0,          // hash move
  PHASE_CAPTURES = 1,        // generate the captures of every enemy man
  PHASE_GOOD_CAPTURES = 2,   // best capture first; losing ones are put aside
  PHASE_KILLER1 = 3,
  PHASE_KILLER2 = 4,
  PHASE_QUIETS = 5,          // generated quiet moves in history order
  PHASE_BAD_CAPTURES = 6,    // the captures put aside, in the order they were
  // Capture-only order, for shallow nodes whose static score is far below the bound.
  PHASE_CAPTURES_ONLY = 7,   // hash move
  PHASE_TARGET_CAPTURES = 8, // generate the captures onto targets
  PHASE_TARGET_PICK = 9,     // best capture first, no exchange test
  PHASE_TARGET_CHECKS = 10,  // quiet checks off the targets
  // A list the caller has filled and ordered itself (moves in check at PV nodes).
  PHASE_LIST = 11,
  // Low-depth order, for shallow nodes that need a positional gain.
  PHASE_LOW_DEPTH = 12,      // hash move
  PHASE_LOW_CAPTURES = 13,   // generate the captures of every enemy man
  PHASE_LOW_PICK = 14,       // best capture first, no exchange test
  PHASE_LOW_CHECKS = 15,     // quiet checks that do not capture
  PHASE_LOW_GAINS = 16,      // quiet moves whose recorded gain reaches min_gain
  // Nothing left; set at split points when the moves ran out.
  PHASE_EXHAUSTED = 17,
};

struct MovePicker {
  int phase;
  int min_gain;           // PHASE_LOW_GAINS: the least recorded gain of a listed move
  int bad_count;          // entries in bad_captures
  int hash_move;          // 15-bit code, 0 = none
  unsigned next;          // read position in the current list
  board::Bitboard targets;  // capture-only order: the enemy men that may be taken
  bool quiets_generated;  // PHASE_QUIETS generates its list on its first call only
  board::ScoredMove moves[board::MAX_MOVES];         // the current stage's list, 0-terminated
  board::ScoredMove bad_captures[board::MAX_MOVES];  // captures that failed the exchange test
};

// Prepares a picker for a node: the starting phase, the hash move (0 for none), the capture
// targets of the capture-only order and the least gain of the low-depth order.  For
// PHASE_LIST the caller then writes its 0-terminated list into `moves`.
inline void init_picker(MovePicker& mp, int phase, board::Move hash_move, board::Bitboard targets = 0,
                        int min_gain = 0) {
  mp.phase = phase;
  mp.min_gain = min_gain;
  mp.bad_count = 0;
  mp.hash_move = hash_move & board::MOVE_MASK;
  mp.next = 0;
  mp.targets = targets;
  mp.quiets_generated = false;
  mp.moves[0] = 0;
}

// The next list word to try for side Us to move (the move is its low 15 bits), or 0 when
// the moves are exhausted.  Needs the current state's attack information.  Takes no lock:
// at a split point the caller holds the split point's lock.
template <board::Color Us> board::ScoredMove next_move(const board::Position& p, MovePicker& mp);

// A move that captured nothing and is neither en passant nor a promotion: the moves whose
// history and killers are kept (castling counts).  captured = the piece code taken.
inline bool is_quiet_move(board::Move m, int captured) { return captured == 0 && board::is_quiet_flag(m); }

// History of the quiet moves of the position's thread, by moving piece and destination;
// values move towards 0xFF00 when the move reached the bound, towards 0 when it did not.
inline void history_reward(const board::Position& p, int piece, board::Square to, int depth) {
  uint16_t& h = board::history[p.thread_index][piece][to];
  h = uint16_t(h + (((0xFF00 - h) * depth) >> 8));
}
inline void history_penalty(const board::Position& p, int piece, board::Square to, int depth) {
  uint16_t& h = board::history[p.thread_index][piece][to];
  h = uint16_t(h - ((h * depth) >> 8));
}

// A quiet move that reached the bound becomes the ply's first killer; the old first killer
// becomes the second.
inline void update_killers(board::PositionState& st, board::Move m) {
  m &= board::MOVE_MASK;
  if (m != st.killer1) {
    st.killer2 = st.killer1;
    st.killer1 = m;
  }
}

}  // namespace search
