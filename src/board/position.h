// The per-thread board record and the per-ply state entry of its state stack.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/bitops.h"
#include "board/castling.h"
#include "board/types.h"

namespace board {

// The most search threads the engine runs; every per-thread table is sized by it.
constexpr int MAX_THREADS = 16;

constexpr int STATE_STACK_SIZE = 1024;
constexpr int KEY_HISTORY_SIZE = 1024;

struct PositionState {
  // Copied forward by every move (key ... captured).
  uint64_t key;
  uint64_t pawn_key;
  uint32_t material;
  int32_t pst;
  uint8_t castling;
  uint8_t rule50;  // half-moves since the last capture or pawn move (the fifty-move rule's)
  uint8_t ep_square;
  uint8_t captured;
  // Half-moves since the last move that no earlier position can outlast: a capture, a pawn
  // move or castling (which gives up castling rights).  Where the repetition scan stops.
  uint8_t reversible_plies;
  // Copied forward by the null move as well (... black_xray_blockers).
  Bitboard white_attacks;
  Bitboard black_attacks;
  Bitboard white_xray_blockers;
  Bitboard black_xray_blockers;
  // Written by the evaluation and the search.
  int32_t eval;
  int32_t positional_eval;
  uint16_t killer1;
  uint16_t killer2;
  uint16_t move;
  uint8_t eval_exact;
  uint8_t lazy_count;
  uint8_t saved_flags;
  uint8_t eval_flags;
  Bitboard white_king_checkers;
  Bitboard black_king_checkers;
};

// Byte counts of the blocks that make and null move copy forward.
constexpr size_t STATE_MOVE_COPY = offsetof(PositionState, white_attacks);
constexpr size_t STATE_NULL_COPY = offsetof(PositionState, eval);

// A counter written by one thread and read by others: plain load and store, no lock prefix.
struct RelaxedCounter {
  std::atomic<uint64_t> value{0};
  void add(uint64_t n) { value.store(value.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
  void set(uint64_t n) { value.store(n, std::memory_order_relaxed); }
  uint64_t get() const { return value.load(std::memory_order_relaxed); }
};

struct Position {
  // Board part: copied as one block when a thread joins a split point.
  uint8_t board[64];
  Bitboard piece_bb[16];  // [0] all white, [8] all black, else per piece code
  Bitboard occupied;
  Bitboard occupied_r90;
  Bitboard occupied_a8h1;
  Bitboard occupied_a1h8;
  uint8_t white_xray_from[64];
  uint8_t black_xray_from[64];
  CastlingRules castling_rules{};  // the game's; set before set-up (clear_position: standard)
  uint8_t white_to_move;
  uint8_t white_king_sq;
  uint8_t black_king_sq;
  uint8_t ply;
  // End of the board part.

  PositionState* state;
  PositionState* state_stack;  // STATE_STACK_SIZE entries
  uint64_t key_history[KEY_HISTORY_SIZE];
  int64_t key_count;
  uint64_t thread_index;
  RelaxedCounter nodes;
  RelaxedCounter tb_hits;
  // The deepest ply the search reached in this record during the current iteration.
  RelaxedCounter deepest_ply;
  std::atomic<bool> stop{false};
};

constexpr size_t POSITION_BOARD_PART = offsetof(Position, ply) + 1;

// Colour-pair accessors so that code written once per side can name "my" and "their" fields.
template <Color C> inline Bitboard& attacks_of(PositionState& s) {
  if constexpr (C == WHITE) return s.white_attacks; else return s.black_attacks;
}
template <Color C> inline Bitboard attacks_of(const PositionState& s) {
  if constexpr (C == WHITE) return s.white_attacks; else return s.black_attacks;
}
// Pieces of the other colour that give check to C's king.
template <Color C> inline Bitboard& king_checkers_of(PositionState& s) {
  if constexpr (C == WHITE) return s.white_king_checkers; else return s.black_king_checkers;
}
template <Color C> inline Bitboard king_checkers_of(const PositionState& s) {
  if constexpr (C == WHITE) return s.white_king_checkers; else return s.black_king_checkers;
}
// Lone pieces between a C slider and the enemy king.
template <Color C> inline Bitboard& xray_blockers_of(PositionState& s) {
  if constexpr (C == WHITE) return s.white_xray_blockers; else return s.black_xray_blockers;
}
template <Color C> inline Bitboard xray_blockers_of(const PositionState& s) {
  if constexpr (C == WHITE) return s.white_xray_blockers; else return s.black_xray_blockers;
}
template <Color C> inline uint8_t* xray_from_of(Position& p) {
  if constexpr (C == WHITE) return p.white_xray_from; else return p.black_xray_from;
}
template <Color C> inline const uint8_t* xray_from_of(const Position& p) {
  if constexpr (C == WHITE) return p.white_xray_from; else return p.black_xray_from;
}
template <Color C> inline uint8_t& king_sq_of(Position& p) {
  if constexpr (C == WHITE) return p.white_king_sq; else return p.black_king_sq;
}
template <Color C> inline Square king_sq_of(const Position& p) {
  if constexpr (C == WHITE) return p.white_king_sq; else return p.black_king_sq;
}
template <Color C> inline Bitboard pieces_of(const Position& p, int kind) { return p.piece_bb[kind | (C << 3)]; }
template <Color C> inline Bitboard all_of(const Position& p) { return p.piece_bb[C << 3]; }

inline Color side_to_move(const Position& p) { return p.white_to_move ? WHITE : BLACK; }

// The piece a move of the side to move takes: the code on its destination, EMPTY for none.
// A castling king may land on its own rook or stay on its square (Chess960): no capture.
inline int captured_by(const Position& p, Move m) { return is_castle(m) ? int(EMPTY) : p.board[move_to(m)]; }

// True when the side to move is in check (the current state's attack fields must be valid).
inline bool in_check(const Position& p) {
  return p.white_to_move ? p.state->white_king_checkers != 0 : p.state->black_king_checkers != 0;
}

// White pawns with a black pawn directly in front of them: the lower pawns of blocked pairs.
inline Bitboard blocked_white_pawns(const Position& p) { return p.piece_bb[W_PAWN] & (p.piece_bb[B_PAWN] >> 8); }
// Men that count against the tablebases' limits: a blocked pair counts as one.
inline int tablebase_men(const Position& p) { return popcount(p.occupied) - popcount(blocked_white_pawns(p)); }

// Gives a record its own state stack (zeroed) and makes the second entry current.
void attach_state_stack(Position& p, PositionState* stack);
// Allocates a zeroed state stack of STATE_STACK_SIZE entries (never freed).
PositionState* allocate_state_stack();

}  // namespace board
