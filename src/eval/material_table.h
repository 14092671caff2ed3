// eval/material_table.h: the precomputed material score, scale and ending flags of every
// combination of piece counts the material signature can index, and its lookup.
#pragma once

#include <cstdint>

#include "board/position.h"

namespace eval {

struct MaterialEntry {
  int16_t value;  // White's view, after the draw factor
  uint8_t scale;  // final-score multiplier in 128ths
  uint8_t flags;  // FLAG_* and the ending code
};
static_assert(sizeof(MaterialEntry) == 4);

constexpr int MATERIAL_TABLE_SIZE = 419904;

// Flag bits, also the bits of PositionState::eval_flags.
constexpr uint8_t FLAG_BLACK_PIECES = 1;       // Black has enough pieces to allow a null move
constexpr uint8_t FLAG_WHITE_PIECES = 2;
constexpr int ENDING_SHIFT = 2;                // bits 2-4 hold an ending code
constexpr uint8_t ENDING_MASK = 7 << ENDING_SHIFT;
constexpr uint8_t FLAG_WHITE_LONE_MINOR = 32;  // White's pieces are exactly one knight or bishop
constexpr uint8_t FLAG_BLACK_LONE_MINOR = 64;
constexpr uint8_t FLAG_KBN_MATE = 128;         // bishop and knight against a bare king, no pawns

enum EndingCode : int {
  ENDING_NONE = 0,
  ENDING_QUEENS = 1,
  ENDING_ROOKS = 2,
  ENDING_BISHOPS_SAME = 3,
  ENDING_BISHOPS_OPPOSITE = 4,
  ENDING_KNIGHTS = 5,
  ENDING_KNIGHT_BISHOP = 6,
  ENDING_SINGLE_PAWN = 7,
};
constexpr int ending_code(uint8_t flags) { return (flags & ENDING_MASK) >> ENDING_SHIFT; }

// Piece-value settings, changed only by the options of the same name (already clamped).
// Raising a setting lowers the value of its piece: each lane is a numerator divided by it.
struct PieceValueSettings {
  int bishop_pair = 45;  // 0-150; 0 makes the bishop pair worth nothing
  int pawn = 100;        // 50-200
  int knight = 300;      // 150-500
  int bishop = 310;      // 150-500
  int rook = 500;        // 300-700
  int queen = 950;       // 500-1500
};
extern PieceValueSettings piece_values;

extern MaterialEntry material_table[MATERIAL_TABLE_SIZE];

// Fills every entry from the current settings (start-up and after a piece-value change;
// the caller then clears the evaluation cache).
void build_material_table();
// Computes the entry of one index (0 ... 419903) from the index and the settings alone.
MaterialEntry fill_material_entry(int index);

struct MaterialProbe {
  int value;  // White's view
  int scale;
  uint8_t flags;
};

// The material part of an evaluation without touching the position: the table entry, or the
// plain count when some piece count is outside the table's range.
MaterialProbe material_lookup(const board::Position& p);
// As material_lookup, and also stores the flags in eval_flags, clears eval_exact and, when
// the counts are back in range, clears the out-of-range bit of the current material field.
MaterialProbe probe_material(board::Position& p);

// Simple count from the bitboards, used when the table cannot be.
int fallback_material_value(const board::Position& p);

}  // namespace eval
