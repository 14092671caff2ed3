// eval/piece_terms.h: the positional terms that depend on pieces (mobility, attacks, pins,
// outposts, files, ranks, trapped pieces, threats, king attack and shelter, passed-pawn
// dynamics), which fill the attack, x-ray and check information as a by-product.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/pawn_hash.h"

namespace eval {

// Where the terms leave the attack information, indexed by colour.
struct AttackFields {
  board::Bitboard attacks[2];        // squares attacked by each side
  board::Bitboard xray_blockers[2];  // lone pieces between a slider of each side and the enemy king
  board::Bitboard king_checkers[2];  // [c]: pieces of the other side giving check to c's king
  uint8_t* xray_from[2];             // written for each blocker: the square of the slider behind it
};

// The terms in packed form, White's view, grouped as the eval command shows them.
struct PieceTerms {
  int32_t pieces;       // pawn blocks and everything per piece, threats, edge cut-offs, trapped rooks
  int32_t king_safety;  // king attack and shelter of both kings
  int32_t passed;       // dynamic passed-pawn terms
  int32_t total() const { return int32_t(uint32_t(pieces) + uint32_t(king_safety) + uint32_t(passed)); }
};

// Computes all piece terms of the current position; eval_flags supplies the ending code.
PieceTerms evaluate_piece_terms(const board::Position& p, const PawnEntry& pawns, uint8_t eval_flags,
                                AttackFields& out);

}  // namespace eval
