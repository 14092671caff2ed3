// eval/pawn_structure.h: everything the evaluation derives from the pawns, the two king
// squares and the castling rights alone: the pawn entry and the king-shelter values.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/pawn_hash.h"

namespace eval {

// Per king file: the three files in front of the king and the penalties for the nearest own
// pawn (shelter) and the most advanced enemy pawn (storm) on each, by relative rank.
struct ShelterRecord {
  board::Bitboard files[3];  // F0 towards the nearer edge, F1 the middle one, F2 the far one
  uint8_t shelter[3][8];
  uint8_t storm[3][8];
  uint8_t diagonal[8];  // by the rank of the nearest own pawn on the king's open diagonals
};
extern ShelterRecord shelter_records[8];
// The two diagonals from each king square towards the middle of the board (square excluded).
extern board::Bitboard king_open_diagonals[64];

// Fills the shelter records and diagonal masks (start-up, before the material table).
void build_shelter_tables();

// Shelter penalty (>= 0) of the Us king if it stood on square k.
template <board::Color Us> int shelter_value(const board::Position& p, board::Square k);
inline int white_shelter_value(const board::Position& p, board::Square k) { return shelter_value<board::WHITE>(p, k); }
inline int black_shelter_value(const board::Position& p, board::Square k) { return shelter_value<board::BLACK>(p, k); }

// Computes the pawn entry of the current position (check word included) without storing it.
void build_pawn_entry(const board::Position& p, PawnEntry& entry);
// Computes the entry and stores it in the pawn hash as well.
void compute_pawn_entry(const board::Position& p, PawnEntry& entry);

}  // namespace eval
