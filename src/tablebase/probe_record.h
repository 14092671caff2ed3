// The piece list of a tablebase probe, the blocked pairs that may count as one unit, and the
// lookup tables that map a probe's piece codes to a registered table and its slot order.
// Shared by both tablebase families.
#pragma once

#include <cstdint>

#include "board/bitops.h"
#include "board/position.h"
#include "tablebase/naming.h"

namespace tablebase {

struct ProbeRecord {
  uint8_t codes[MAX_SLOTS];  // slot codes in the probe's order (ascending squares)
  uint8_t squares[MAX_SLOTS];
  uint8_t white_king;
  uint8_t black_king;
  uint8_t white_to_move;
  uint8_t has_pawns;
  int count;                  // pieces besides the kings, a blocked pair counted once
  board::Bitboard z_set;      // white pawns of blocked pairs that count as one unit
};

// The blocked pairs tried as units first: a row of neighbouring pairs on one rank offers
// only some of its pairs (the first, and the third of four).
board::Bitboard blocked_pair_candidates(const board::Position& p);

// Fills the record from the position, counting each square of r.z_set (set by the caller) as
// a unit with the black pawn in front of it.  False when more than four pieces besides the
// kings remain.
bool collect_probe_pieces(const board::Position& p, ProbeRecord& r);

// Offers `answers` the position's records: first with every candidate blocked pair as a
// unit, then with one pair fewer each time, for as long as a record can still fit.  True as
// soon as `answers` accepts one; false when none was.
template <typename Answers>
bool probe_blocked_pair_choices(const board::Position& p, Answers answers) {
  board::Bitboard units = blocked_pair_candidates(p);
  for (;;) {
    ProbeRecord r{};
    r.z_set = units;
    if (collect_probe_pieces(p, r) && answers(r)) return true;
    if (!units || r.count == MAX_SLOTS) return false;
    units = board::clear_lowest(units);
  }
}

// ---------------------------------------------------------------------------------------
// Lookup tables: 65536 entries indexed by four slot codes; an entry holds the table number in
// its low 16 bits and the slot permutation above them.

constexpr int LOOKUP_SIZE = 65536;
constexpr uint32_t LOOKUP_EMPTY = 0xFFFFFFFF;
constexpr uint32_t IDENTITY_PERMUTATION = 0xE4;

constexpr int lookup_key(int c0, int c1, int c2, int c3) {
  return 4096 * c0 + 256 * c1 + 16 * c2 + c3;
}

// Enters the orderings of a table's slots: all 24 (TotalBase) or the six of slots 0-2 with
// slot 3 in place (TripleBase).  The 2-bit field k of the permutation is the place of slot k
// in the ordering.
void enter_lookup_entries(uint32_t* lookup, const uint8_t codes[MAX_SLOTS], int number,
                          bool permute_last_slot);

// A probe arranged for its table: the table number and, per table slot, the square of the
// probe piece that fills it; the kings of the side to move and of the other side.
struct ArrangedProbe {
  int table;
  int squares[MAX_SLOTS];
  int stm_king;
  int other_king;
  bool black_to_move;
};

// Looks up the probe's codes (colour-exchanged with Black to move); false when no table is
// entered for them.
bool arrange_probe(const uint32_t* lookup, const ProbeRecord& r, ArrangedProbe& out);

}  // namespace tablebase
