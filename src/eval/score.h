// eval/score.h: packed (opening, endgame) scores and the per-side helpers the evaluation
// terms share.
#pragma once

#include <bit>
#include <cstdint>

#include "board/bitops.h"
#include "board/tables.h"
#include "board/types.h"

namespace eval {

using board::Bitboard;
using board::Color;
using board::Square;
using board::BLACK;
using board::WHITE;

// A packed pair, opening half first; sums and differences are plain 32-bit arithmetic done
// on unsigned words so that an intermediate borrow is never signed overflow.
constexpr int32_t S(int opening, int endgame) { return int32_t(uint32_t(opening) * 65536u + uint32_t(endgame)); }
constexpr int32_t packed_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t packed_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
constexpr int32_t packed_mul(int32_t a, int n) { return int32_t(uint32_t(a) * uint32_t(n)); }

// Adds a term for Us: added for White, subtracted for Black.
template <Color Us> constexpr void add_for(int32_t& acc, int32_t term) {
  if constexpr (Us == WHITE) acc = packed_add(acc, term); else acc = packed_sub(acc, term);
}

// Phase blend of a packed value; the phase is clamped to 32.
inline int blend(int32_t packed, int phase) {
  if (phase > 32) phase = 32;
  return (phase * board::opening_half(packed) + (32 - phase) * board::endgame_half(packed)) / 32;
}

// A set seen from Us: unchanged for White, ranks mirrored for Black, so that "lowest square"
// means "nearest to Us's first rank, a-file first" for both sides.
template <Color Us> constexpr Bitboard relative_set(Bitboard b) {
  if constexpr (Us == WHITE) return b; else return __builtin_bswap64(b);
}
template <Color Us> constexpr Square relative_square(Square s) { return Us == WHITE ? s : s ^ 56; }

// The Us pawn nearest to Us's first rank (or the enemy pawn most advanced towards it).
template <Color Us> inline Square rearmost(Bitboard b) {
  if constexpr (Us == WHITE) return board::lowest_square(b); else return board::highest_square(b);
}
template <Color Us> inline Square foremost(Bitboard b) {
  if constexpr (Us == WHITE) return board::highest_square(b); else return board::lowest_square(b);
}

// Ranks beyond / behind rank r in Us's direction.
template <Color Us> inline Bitboard ranks_ahead(int r) {
  if constexpr (Us == WHITE) return board::ranks_above[r]; else return board::ranks_below[r];
}
template <Color Us> inline Bitboard ranks_behind(int r) {
  if constexpr (Us == WHITE) return board::ranks_below[r]; else return board::ranks_above[r];
}
// Rank r and the ranks behind it, in Us's direction.
template <Color Us> inline Bitboard ranks_at_or_behind(int r) {
  if constexpr (Us == WHITE) return board::ranks_up_to[r]; else return board::ranks_from[r];
}
template <Color Us> inline Bitboard ranks_at_or_ahead(int r) {
  if constexpr (Us == WHITE) return board::ranks_from[r]; else return board::ranks_up_to[r];
}

// All squares attacked by the Us pawns.
template <Color Us> constexpr Bitboard pawn_attack_set(Bitboard pawns) {
  if constexpr (Us == WHITE) return ((pawns & ~board::FILE_A) << 7) | ((pawns & ~board::FILE_H) << 9);
  else return ((pawns & ~board::FILE_H) >> 7) | ((pawns & ~board::FILE_A) >> 9);
}
// The squares one step ahead of a set, for Us.
template <Color Us> constexpr Bitboard push_set(Bitboard b) {
  if constexpr (Us == WHITE) return b << 8; else return b >> 8;
}

// Bitboard of the files that hold a square of b, as a byte (bit f = file f).
constexpr unsigned file_byte(Bitboard b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return unsigned(b & 0xFF);
}

inline int king_distance(Square a, Square b) {
  const int df = board::file_of(a) - board::file_of(b), dr = board::rank_of(a) - board::rank_of(b);
  const int fd = df < 0 ? -df : df, rd = dr < 0 ? -dr : dr;
  return fd > rd ? fd : rd;
}

}  // namespace eval
