// Read-only board tables and hash keys, built once at start-up by init_capture_scores and
// init_board_tables and never written afterwards.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/types.h"

namespace board {

// Rotated layouts: the bit position of each square in the three rotated occupancy sets.
extern uint8_t r90_index[64];
extern uint8_t a8h1_index[64];
extern uint8_t a1h8_index[64];

extern Bitboard square_bit[64], square_clear[64];
extern Bitboard r90_bit[64], r90_clear[64];
extern Bitboard a8h1_bit[64], a8h1_clear[64];
extern Bitboard a1h8_bit[64], a1h8_clear[64];

extern int rank_shift[64], file_shift[64], a8h1_shift[64], a1h8_shift[64];
extern Bitboard rank_attacks[64][64], file_attacks[64][64];
extern Bitboard a8h1_attacks[64][64], a1h8_attacks[64][64];

extern Bitboard king_attacks[64], knight_attacks[64];
extern Bitboard white_pawn_attacks[64], black_pawn_attacks[64];

extern Bitboard rook_lines[64], bishop_lines[64], not_rook_lines[64], not_bishop_lines[64];
extern Bitboard path_to[64][64];
extern Bitboard king_escape[64][64];
// 0 a8-h1 diagonal, 1 a1-h8 diagonal, 2 rank, 3 file, 37 no common line.
extern uint8_t line_type[64][64];
constexpr uint8_t NO_LINE = 37;
enum LineOrientation : int { LINE_A8H1 = 0, LINE_A1H8 = 1, LINE_RANK = 2, LINE_FILE = 3 };

extern Bitboard white_front_span[64], black_front_span[64];
extern Bitboard white_passed_mask[64], black_passed_mask[64];

extern Bitboard adjacent_files[8], files_left_of[8], files_right_of[8];
extern Bitboard ranks_above[8], ranks_below[8], ranks_from[8], ranks_up_to[8];

extern uint64_t zobrist_side;
extern uint64_t zobrist_castle[16];
extern uint64_t zobrist_piece[16][64];
extern uint64_t zobrist_ep[8];
// The key of a castling right by colour and rook file: the h- and a-file keys are the
// standard rights' zobrist_castle[1], [2] (White) and [4], [8] (Black); the other files,
// used only by Chess960 rooks, are drawn after every other key.
extern uint64_t zobrist_castle_file[2][8];
// The pawn key's fixed constant part.
constexpr uint64_t PAWN_KEY_SEED = 0x74D3C012A8BF965EULL;

// Capture-ordering scores, already shifted into the score half of a ScoredMove.
// Row: attacker kind (0 pawn, 1 knight, 2 king, 3 light bishop, 4 dark bishop, 5 rook,
// 6 queen); column: code of the captured piece (0 = empty destination).
extern uint32_t capture_score_white[7][16];
extern uint32_t capture_score_black[7][16];

// Material signature increment per piece code: index weight * 256 + phase.
extern const uint32_t material_increment[16];
constexpr uint32_t MATERIAL_RANGE_FLAG = 0x80000000u;
inline int material_index(uint32_t material) { return (material >> 8) & 0x7FFFF; }
inline int material_phase(uint32_t material) { int p = material & 0xFF; return p > 32 ? 32 : p; }

// Packed piece-square scores [piece code][square] (opening * 65536 + endgame, White's view).
// Storage lives here because make-move reads it; the evaluation builds its contents.
extern int32_t PieceSquare[16][64];

// Packed scores: opening in the high half, endgame in the low half.
constexpr int32_t pack_score(int opening, int endgame) { return opening * 65536 + endgame; }
constexpr int endgame_half(int32_t packed) { return int16_t(uint32_t(packed) & 0xFFFF); }
constexpr int opening_half(int32_t packed) {
  return int16_t(uint32_t(packed) >> 16) + (endgame_half(packed) < 0 ? 1 : 0);
}

void init_capture_scores();
void init_board_tables();  // also calls init_hash_keys and builds standard_castling_rules
void init_hash_keys();

// Slider attack sets under a position's occupancy.
inline Bitboard rook_attacks(const Position& p, Square s) {
  return rank_attacks[s][(p.occupied >> rank_shift[s]) & 63] |
         file_attacks[s][(p.occupied_r90 >> file_shift[s]) & 63];
}
inline Bitboard bishop_attacks(const Position& p, Square s) {
  return a8h1_attacks[s][(p.occupied_a8h1 >> (a8h1_shift[s] & 63)) & 63] |
         a1h8_attacks[s][(p.occupied_a1h8 >> (a1h8_shift[s] & 63)) & 63];
}
inline Bitboard queen_attacks(const Position& p, Square s) {
  return rook_attacks(p, s) | bishop_attacks(p, s);
}
// Attack set of a slider on s along one orientation only.
inline Bitboard line_attacks(const Position& p, Square s, int orientation) {
  switch (orientation) {
    case LINE_A8H1: return a8h1_attacks[s][(p.occupied_a8h1 >> (a8h1_shift[s] & 63)) & 63];
    case LINE_A1H8: return a1h8_attacks[s][(p.occupied_a1h8 >> (a1h8_shift[s] & 63)) & 63];
    case LINE_RANK: return rank_attacks[s][(p.occupied >> rank_shift[s]) & 63];
    default: return file_attacks[s][(p.occupied_r90 >> file_shift[s]) & 63];
  }
}

// Pawn captures of a side from a square.
template <Color C> inline Bitboard pawn_attacks(Square s) {
  if constexpr (C == WHITE) return white_pawn_attacks[s]; else return black_pawn_attacks[s];
}
template <Color C> inline Bitboard front_span(Square s) {
  if constexpr (C == WHITE) return white_front_span[s]; else return black_front_span[s];
}
template <Color C> inline Bitboard passed_mask(Square s) {
  if constexpr (C == WHITE) return white_passed_mask[s]; else return black_passed_mask[s];
}
template <Color C> inline const uint32_t (&capture_score())[7][16] {
  if constexpr (C == WHITE) return capture_score_white; else return capture_score_black;
}

// Put a square into / take it out of all four occupancy sets.
inline void occupy(Position& p, Square s) {
  p.occupied |= square_bit[s];
  p.occupied_r90 |= r90_bit[s];
  p.occupied_a8h1 |= a8h1_bit[s];
  p.occupied_a1h8 |= a1h8_bit[s];
}
inline void vacate(Position& p, Square s) {
  p.occupied &= square_clear[s];
  p.occupied_r90 &= r90_clear[s];
  p.occupied_a8h1 &= a8h1_clear[s];
  p.occupied_a1h8 &= a1h8_clear[s];
}

}  // namespace board
