// eval/piece_terms.cpp: per-piece, king-safety and passed-pawn terms of the full evaluation,
// each written once for the side Us and added for White, subtracted for Black.
#include "eval/piece_terms.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "board/bitops.h"
#include "board/tables.h"
#include "eval/material_table.h"
#include "eval/score.h"

namespace eval {

using namespace board;

namespace {

// Bonus for the lone piece between a slider and the enemy king, by the piece's code seen
// from the slider's side (1-7 own pieces, 9-15 enemy pieces).
struct XrayTable {
  // Values are packed opening/endgame pairs. A code that a table leaves out scores 0, but xray()
  // still records the piece as a blocker.
  int32_t by_code[16];
};
constexpr XrayTable xray_table(std::initializer_list<std::pair<int, int32_t>> entries) {
  XrayTable t{};
  for (auto [code, value] : entries) t.by_code[code] = value;
  return t;
}
constexpr XrayTable XRAY_BISHOP = xray_table({{W_PAWN, S(3, 5)}, {W_KNIGHT, S(3, 5)}, {W_KING, S(3, 5)},
                                              {W_ROOK, S(3, 5)}, {B_PAWN, S(2, 5)}, {B_KNIGHT, S(2, 5)},
                                              {B_ROOK, S(15, 25)}, {B_QUEEN, S(10, 20)}});
constexpr XrayTable XRAY_ROOK = xray_table({{W_KNIGHT, S(3, 5)}, {W_KING, S(3, 5)}, {W_LIGHT_BISHOP, S(3, 5)},
                                            {W_DARK_BISHOP, S(3, 5)}, {B_PAWN, S(2, 5)}, {B_KNIGHT, S(2, 5)},
                                            {B_LIGHT_BISHOP, S(2, 5)}, {B_DARK_BISHOP, S(2, 5)},
                                            {B_QUEEN, S(10, 20)}});
constexpr XrayTable XRAY_QUEEN_DIAGONAL = xray_table({{W_PAWN, S(1, 2)}, {W_KNIGHT, S(2, 4)}, {W_KING, S(2, 4)},
                                                      {W_ROOK, S(2, 4)}, {B_KNIGHT, S(2, 5)}, {B_ROOK, S(2, 5)}});
constexpr XrayTable XRAY_QUEEN_STRAIGHT = xray_table({{W_KNIGHT, S(2, 4)}, {W_KING, S(2, 4)},
                                                      {W_LIGHT_BISHOP, S(2, 4)}, {W_DARK_BISHOP, S(2, 4)},
                                                      {B_KNIGHT, S(2, 5)}, {B_LIGHT_BISHOP, S(2, 5)},
                                                      {B_DARK_BISHOP, S(2, 5)}});

// Indexed by the number of attackers, which king_terms() caps at 15. It grows as the square up to
// 7 attackers (49) and then stays at 50.
constexpr int KING_ATTACK_SCALE[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// The five passer tables are indexed by relative rank, 0 being the side's own first rank.
// passed_pawns() skips ranks below 3, and no pawn stands on rank 7, so only entries 3 to 6 matter.
constexpr int32_t PASSER_FREE_SQUARE[8] = {0, 0, 0, S(1, 2), S(2, 3), S(3, 5), S(5, 10), 0};
constexpr int32_t PASSER_NO_OWN_BLOCKER[8] = {0, 0, 0, 0, 0, S(3, 5), S(5, 10), 0};
constexpr int32_t PASSER_NO_ENEMY_BLOCKER[8] = {0, 0, 0, 0, S(5, 10), S(15, 30), S(25, 50), 0};
constexpr int32_t PASSER_UNCONTESTED[8] = {0, 0, 0, 0, S(5, 10), S(10, 20), S(20, 40), 0};
constexpr int32_t PASSER_QUEEN_ENDING[8] = {0, 0, 0, S(5, 5), S(10, 10), S(20, 20), S(40, 40), 0};

// Squares on which an enemy pawn shuts a bishop in (the bishop is on the first index).
struct TrapSquares {
  // second is 0 where a single pawn is enough to close the bishop in, so a test against it then
  // fails.
  Bitboard first, second;
};
// Indexed by the real square and shared by both colours: the a7 entry serves a White bishop facing
// a pawn on b6, the a2 entry a Black bishop facing one on b3.
constexpr auto TRAPPED_BISHOP = [] {
  std::array<TrapSquares, 64> t{};
  // The b < 0 test keeps the -1 marker from becoming a negative shift count.
  auto set = [&](int s, int a, int b) { t[s] = {Bitboard(1) << a, b < 0 ? 0 : Bitboard(1) << b}; };
  using namespace sq;
  set(A7, B6, C7); set(H7, G6, F7); set(A6, B5, C6); set(H6, G5, F6); set(B8, C7, -1); set(G8, F7, -1);
  set(A2, B3, C2); set(H2, G3, F2); set(A3, B4, C3); set(H3, G4, F3); set(B1, C2, -1); set(G1, F2, -1);
  return t;
}();

// Own rook squares that a king on b1, c1, f1 or g1 shuts in (first-rank view).
constexpr Bitboard rook_trap_squares(Square king) {
  using namespace sq;
  auto bb = [](std::initializer_list<int> squares) {
    Bitboard b = 0;
    for (int s : squares) b |= Bitboard(1) << s;
    return b;
  };
  switch (king) {
    case B1: return bb({A1, A2});
    case C1: return bb({A1, B1, A2, B2});
    case F1: return bb({G1, H1, G2, H2});
    case G1: return bb({H1, H2});
    default: return 0;
  }
}

constexpr Bitboard OUTPOST_FILES = ~(FILE_A | FILE_H);
constexpr Bitboard CENTRE_FILES = file_bb(3) | file_bb(4);

// Everything the side templates share: sets computed once, the attack tallies on each king
// and the threat counters, and the output fields.
struct Context {
  // References to the caller's objects, so a Context must not outlive the evaluate_piece_terms()
  // call that builds it.
  const Position& p;
  const PawnEntry& pawns;
  AttackFields& out;
  Bitboard pawn_attacks[2];
  Bitboard king_zone[2];
  Bitboard king_bit[2];
  int tally_count[2] = {0, 0};  // [c]: pieces attacking the zone of c's king
  // Sum of the attackers' weights: queen 40, rook 25, bishop and knight 15. Pawns raise the count
  // but add no weight, so pawns alone give no attack score.
  int tally_weight[2] = {0, 0};
  int threats[2] = {0, 0};      // [c]: enemy pieces c attacks with gain
  int32_t pieces = 0, king_safety = 0, passed = 0;
};

// The terms of one colour. The calls have an order: pawns() first, because it assigns attacks and
// checkers while the piece loops only OR into them; then the four piece loops; then publish() for
// both sides; and only then king_terms() and passed_pawns(), which read what both sides published
// or tallied.
template <Color Us> struct Side {
  static constexpr Color Them = ~Us;
  static constexpr int FLIP = Us == WHITE ? 0 : 8;  // turns a piece code into Us's view
  // Rank r counted from Us's side: rel_rank(6) is index 6 for White and index 1 for Black.
  static constexpr Bitboard rel_rank(int r) { return Us == WHITE ? rank_bb(r) : rank_bb(7 - r); }

  Context& c;
  const Position& p;
  const Bitboard own_pawns, their_pawns, own_all, their_all;
  const Square own_king, their_king;
  const Bitboard their_king_bit;
  const Bitboard safe;  // squares where a Them piece is not defended by a Them pawn
  // Collected here while the pieces are scanned, and visible to the other side only after
  // publish().
  Bitboard attacks = 0, blockers = 0, checkers = 0;

  // safe is computed here from the Context, so both pawn attack sets must be filled in before a
  // Side is built. The members are initialised in declaration order, which is why their_king
  // stands before their_king_bit.
  explicit Side(Context& ctx)
      : c(ctx), p(ctx.p), own_pawns(p.piece_bb[CODE<Us, PAWN>]), their_pawns(p.piece_bb[CODE<Them, PAWN>]),
        own_all(p.piece_bb[ALL<Us>]), their_all(p.piece_bb[ALL<Them>]), own_king(king_sq_of<Us>(p)),
        their_king(king_sq_of<Them>(p)), their_king_bit(square_bit[their_king]), safe(~ctx.pawn_attacks[Them]) {}

  // A positive term is good for Us whatever the colour; the sign for White's view is applied here.
  void add(int32_t term) { add_for<Us>(c.pieces, term); }

  // The lone piece between a slider on s and the enemy king along one kind of line.
  void xray(Square s, Bitboard line_attacks_of_slider, Bitboard line_attacks_of_king, const XrayTable& table) {
    // Each attack set stops at the first piece it meets, so the two share a square only if exactly
    // one piece stands between. With a rook on a1, the king on a8 and a piece on a4, one covers
    // a2-a4 and the other a7-a4, which leaves a4. Two pieces between leave nothing. Callers rule
    // out a direct check first, since empty squares between would then be shared.
    const Bitboard x = line_attacks_of_slider & line_attacks_of_king;
    if (!x) return;
    blockers |= x;
    const Square b = lowest_square(x);
    // Entries for other squares are not cleared, so an entry means something only where the
    // blocker bit is set.
    xray_from_of_side()[b] = uint8_t(s);
    add(table.by_code[p.board[b] ^ FLIP]);
  }
  uint8_t* xray_from_of_side() { return c.out.xray_from[Us]; }

  // A piece counts once however many zone squares it hits: a queen touching three of them adds 1
  // to the count and 40 to the weight.
  void tally(Bitboard a, int weight) {
    if (a & c.king_zone[Them]) {
      c.tally_count[Them]++;
      c.tally_weight[Them] += weight;
    }
  }
  void check(Square s, Bitboard a) {
    if (a & their_king_bit) checkers |= square_bit[s];
  }
  // A Them pawn attacks the piece on s: the piece is threatened, Them gains a threat.
  void attacked_by_pawn(Square s, int32_t penalty) {
    if (c.pawn_attacks[Them] & square_bit[s]) {
      add(packed_sub(0, penalty));
      c.threats[Them]++;
    }
  }
  // True on relative ranks 3 to 5 off the edge files when no enemy pawn on a neighbouring file is
  // still in front and able to advance and attack s. For White on e5, a Black pawn on d7 spoils it
  // but one on d4 has already gone past. Support by an own pawn is a separate question, left to
  // pawn_defended().
  bool outpost_square(Square s) const {
    return (OUTPOST_FILES & square_bit[s]) && relative_rank<Us>(s) >= 3 && relative_rank<Us>(s) <= 5 &&
           !(their_pawns & adjacent_files[file_of(s)] & ranks_ahead<Us>(rank_of(s)));
  }
  // Looks from s in the enemy pawn's direction: the squares such a pawn would attack are those
  // from which an Us pawn defends s.
  bool pawn_defended(Square s) const { return own_pawns & pawn_attacks<Them>(s); }
  // Takes a real board square, not a relative one, and compares it with the rook square stored for
  // each right that is still held.
  bool may_castle_with(Square rook) const {
    for (const int index : {castling_index(Us, true), castling_index(Us, false)})
      if ((p.state->castling & castling_bit(index)) && p.castling_rules.rook_from[index] == rook)
        return true;
    return false;
  }

  void pawns() {
    attacks = c.pawn_attacks[Us];
    checkers = own_pawns & pawn_attacks<Them>(their_king);
    // Counts own pawns whose next square is occupied by a piece of either colour; two of them cost
    // S(6, 20).
    add(-packed_mul(S(3, 10), popcount(push_set<Us>(own_pawns) & p.occupied)));
  }

  void queens() {
    // Mobility counts squares that are neither held by an own piece nor attacked by an enemy pawn.
    const Bitboard area = ~c.pawn_attacks[Them] & ~own_all;
    for (Bitboard b = p.piece_bb[CODE<Us, QUEEN>]; b;) {
      const Square s = pop_lowest(b);
      const Bitboard diagonal = bishop_attacks(p, s), straight = rook_attacks(p, s);
      const Bitboard a = diagonal | straight;
      // Check and x-ray exclude each other: the x-ray branches are reached only when the king
      // shares a line with the queen but is not attacked.
      if (a & their_king_bit) checkers |= square_bit[s];
      else if (bishop_lines[s] & their_king_bit) xray(s, diagonal, bishop_attacks(p, their_king), XRAY_QUEEN_DIAGONAL);
      else if (rook_lines[s] & their_king_bit) xray(s, straight, rook_attacks(p, their_king), XRAY_QUEEN_STRAIGHT);
      attacks |= a;
      tally(a, 40);
      add(packed_mul(S(2, 2), popcount(a & area)));
      if (a & c.king_zone[Us]) add(S(5, 2));
      if (a & their_all & safe) add(S(4, 4));
      attacked_by_pawn(s, S(8, 12));
      // A queen on the seventh scores only if the enemy king or a pawn is on the last two ranks.
      // The extra below also needs an own rook that she reaches on that rank and the king on the
      // last one.
      if (relative_rank<Us>(s) == 6 && ((their_king_bit | their_pawns) & (rel_rank(6) | rel_rank(7)))) {
        add(S(5, 25));
        if ((a & p.piece_bb[CODE<Us, ROOK>] & rel_rank(6)) && (their_king_bit & rel_rank(7))) add(S(10, 15));
      }
    }
  }

  void rooks() {
    // Only own pawns are excluded here, so squares of other own pieces that the rook protects
    // count as mobility.
    const Bitboard area = ~c.pawn_attacks[Them] & ~own_pawns;
    const Bitboard their_minors = p.piece_bb[CODE<Them, KNIGHT>] | p.piece_bb[CODE<Them, LIGHT_BISHOP>] |
                                  p.piece_bb[CODE<Them, DARK_BISHOP>];
    for (Bitboard b = p.piece_bb[CODE<Us, ROOK>]; b;) {
      const Square s = pop_lowest(b);
      const Bitboard a = rook_attacks(p, s);
      if (a & their_king_bit) checkers |= square_bit[s];
      else if (rook_lines[s] & their_king_bit) xray(s, a, rook_attacks(p, their_king), XRAY_ROOK);
      attacks |= a;
      tally(a, 25);
      add(packed_mul(S(2, 3), popcount(a & area)));
      if (a & c.king_zone[Us]) add(S(3, 1));
      if (a & their_pawns & safe) add(S(2, 3));
      if (a & their_minors & safe) add(S(4, 5));
      // No safe test for the queen: attacking her counts even when a pawn defends her.
      if (a & p.piece_bb[CODE<Them, QUEEN>]) {
        add(S(5, 5));
        c.threats[Us]++;
      }
      attacked_by_pawn(s, S(7, 10));

      const Bitboard front = front_span<Us>(s);
      // Only own pawns in front close the file; one behind the rook does not matter. The base S(3,
      // 6) is topped up by one of three cases: an enemy pawn ahead, an enemy minor piece guarded
      // by a pawn, or neither. In the last case the rook gets S(23, 16) in all.
      if (!(front & own_pawns)) {
        add(S(3, 6));
        if (front & their_pawns) {
          // Half open against a pawn that no neighbour can come back to defend.
          const Square q = rearmost<Us>(front & their_pawns);
          if (!(their_pawns & adjacent_files[file_of(q)] & ranks_ahead<Us>(rank_of(q)))) add(S(5, 5));
        } else if (const Bitboard guarded = front & their_minors & c.pawn_attacks[Them]) {
          const Square m = rearmost<Us>(guarded);
          // Worth more when an own pawn on a neighbouring file is still behind the minor piece and
          // so may come up to challenge it.
          add((own_pawns & adjacent_files[file_of(m)] & ranks_behind<Us>(rank_of(m))) ? S(15, 5) : S(10, 0));
        } else {
          add(S(20, 10));
        }
        if (front & their_king_bit) add(S(15, 0));
      }

      if (outpost_square(s) && pawn_defended(s)) {
        // Only the rook's reach along the rank decides the larger outpost bonus; its view of the
        // file is scored above.
        const Bitboard along_rank = line_attacks(p, s, LINE_RANK);
        add((along_rank & ((their_all & safe) | c.king_zone[Them])) ? S(4, 6) : S(1, 2));
      }

      const int r = relative_rank<Us>(s);
      const Bitboard king_or_pawns = their_king_bit | their_pawns;
      if (r == 7 && (their_king_bit & rel_rank(7))) add(S(5, 10));
      if (r == 6 && (king_or_pawns & (rel_rank(6) | rel_rank(7)))) {
        add(S(10, 30));
        // Each rook is judged by itself, so two that see each other on the seventh with the king
        // on the eighth both collect it: S(20, 50) each, S(40, 100) together.
        if ((their_king_bit & rel_rank(7)) &&
            (a & (p.piece_bb[CODE<Us, QUEEN>] | p.piece_bb[CODE<Us, ROOK>]) & rel_rank(6)))
          add(S(10, 20));
      }
      if (r == 5 && (king_or_pawns & (rel_rank(5) | rel_rank(6) | rel_rank(7)))) add(S(5, 15));
    }
  }

  void bishops() {
    // An enemy piece other than a pawn counts as a reachable square even if a pawn defends it; an
    // enemy pawn counts only if no pawn does.
    const Bitboard area = (~c.pawn_attacks[Them] & ~own_all) | (their_all & ~their_pawns);
    const Bitboard their_majors = p.piece_bb[CODE<Them, QUEEN>] | p.piece_bb[CODE<Them, ROOK>];
    const PawnEntry& e = c.pawns;
    for (Bitboard b = p.piece_bb[CODE<Us, LIGHT_BISHOP>] | p.piece_bb[CODE<Us, DARK_BISHOP>]; b;) {
      const Square s = pop_lowest(b);
      const Bitboard a = bishop_attacks(p, s);
      if (a & their_king_bit) checkers |= square_bit[s];
      else if (bishop_lines[s] & their_king_bit) xray(s, a, bishop_attacks(p, their_king), XRAY_BISHOP);
      attacks |= a;
      tally(a, 15);
      // Only squares on ranks in front of the bishop are counted, so retreat squares earn nothing.
      add(packed_mul(S(5, 5), popcount(a & area & ranks_ahead<Us>(rank_of(s)))));
      if (a & c.king_zone[Us]) add(S(2, 1));
      if (a & their_pawns & safe) add(S(3, 4));
      if (a & p.piece_bb[CODE<Them, KNIGHT>] & safe) add(S(5, 5));
      if (a & their_majors) {
        add(S(7, 10));
        c.threats[Us]++;
      }
      attacked_by_pawn(s, S(5, 7));

      // Own pawns on the bishop's colour hem it in; enemy pawns there that no pawn defends
      // and that stand behind it are targets.
      const bool dark = is_dark(s);
      const int own_count = Us == WHITE ? (dark ? e.white_dark_pawns : e.white_light_pawns)
                                        : (dark ? e.black_dark_pawns : e.black_light_pawns);
      const int their_count = Us == WHITE ? (dark ? e.black_dark_pawns : e.black_light_pawns)
                                          : (dark ? e.white_dark_pawns : e.white_light_pawns);
      // Enemy pawns weigh half, rounded down: 4 own and 3 enemy pawns on this colour give 4 + 1 =
      // 5, a cost of S(5, 5).
      add(-packed_mul(S(1, 1), own_count + their_count / 2));
      const Bitboard colour = dark ? DARK_SQUARES : ~DARK_SQUARES;
      add(S(0, 2 * popcount(their_pawns & colour & ranks_behind<Us>(rank_of(s)) & safe)));

      if (outpost_square(s) && pawn_defended(s))
        add((a & ((their_all & safe) | c.king_zone[Them])) ? S(4, 6) : S(1, 2));

      const TrapSquares& trap = TRAPPED_BISHOP[s];
      // The second square matters only once the first is taken. A White bishop on a7 loses S(40,
      // 40) to a pawn on b6 and S(80, 80) if c7 is held as well; c7 alone costs nothing.
      if (their_pawns & trap.first) {
        add(-S(40, 40));
        if (their_pawns & trap.second) add(-S(40, 40));
      }
    }
  }

  void knights() {
    const Bitboard area = (~c.pawn_attacks[Them] & ~own_all) | (their_all & ~their_pawns);
    const Bitboard their_majors = p.piece_bb[CODE<Them, QUEEN>] | p.piece_bb[CODE<Them, ROOK>];
    const Bitboard their_bishops = p.piece_bb[CODE<Them, LIGHT_BISHOP>] | p.piece_bb[CODE<Them, DARK_BISHOP>];
    for (Bitboard b = p.piece_bb[CODE<Us, KNIGHT>]; b;) {
      const Square s = pop_lowest(b);
      const Bitboard a = knight_attacks[s];
      attacks |= a;
      // The king's own square is tested too, because a checking knight can miss the whole zone:
      // from c7 it hits a king on e8 but none of d8, d7, e7, f7 or f8. That is why tally() is not
      // used here.
      if (a & (c.king_zone[Them] | their_king_bit)) {
        c.tally_count[Them]++;
        c.tally_weight[Them] += 15;
      }
      check(s, a);
      add(packed_mul(S(6, 8), popcount(a & area & ranks_ahead<Us>(rank_of(s)))));
      if (a & (c.king_zone[Us] | c.king_bit[Us])) add(S(4, 2));
      if (a & their_pawns & safe) add(S(3, 4));
      if (a & their_bishops & safe) add(S(5, 5));
      if (a & their_majors) {
        add(S(7, 10));
        c.threats[Us]++;
      }
      attacked_by_pawn(s, S(5, 7));

      // Three grades: S(2, 3) without pawn support, S(4, 6) with it, and S(9, 11) or more if the
      // knight also reaches the king zone or a piece no pawn defends. The best case, relative rank
      // 4 on a centre file, gives S(14, 16).
      if (outpost_square(s)) {
        if (pawn_defended(s)) {
          if (a & (c.king_zone[Them] | (their_all & safe))) {
            add(relative_rank<Us>(s) == 4 ? S(11, 13) : S(9, 11));
            if (CENTRE_FILES & square_bit[s]) add(S(3, 3));
          } else {
            add(S(4, 6));
          }
        } else {
          add(S(2, 3));
        }
      }
    }
  }

  // Checkers are filed under the king they attack, hence index Them, while the other two fields go
  // under the side that owns the sliders and attacks.
  void publish() {
    c.out.attacks[Us] = attacks;
    c.out.xray_blockers[Us] = blockers;
    c.out.king_checkers[Them] = checkers;
  }

  // After both sides' pieces: kings join the attack sets first.
  void king_terms() {
    const Bitboard their_attacks = c.out.attacks[Them];
    // An enemy pawn beside the own king that nothing defends, the enemy king included; this is why
    // the king zones must be in the attack sets before publish().
    if (c.king_zone[Us] & their_pawns & ~their_attacks) add(S(0, 5));

    // A rook shut in by its own king behind an unmoved pawn.  Not one that may still castle:
    // castling takes it out (a Chess960 king can start beside its rook; in standard chess a
    // king on these squares has lost its rights).
    const Bitboard traps = relative_set<Us>(rook_trap_squares(relative_square<Us>(own_king)));
    // For a Black king on g8 the lookup uses g1, gets h1 and h2, and mirrors them to h8 and h7.
    if (const Bitboard rooks_there = p.piece_bb[CODE<Us, ROOK>] & traps) {
      // Of several rooks there, only the one nearest the own first rank and then the a-file is
      // judged. The result is turned back into a real square, as front_span() and
      // may_castle_with() expect.
      const Square rook = relative_square<Us>(lowest_square(relative_set<Us>(rooks_there)));
      // The penalty shrinks as the nearest own pawn ahead advances: on relative rank 1 it is 10 -
      // 60 = -50, on rank 2 it is -40. With no own pawn ahead there is none.
      if (const Bitboard ahead = front_span<Us>(rook) & own_pawns; ahead && !may_castle_with(rook))
        add(S(10 * relative_rank<Us>(rearmost<Us>(ahead)) - 60, 0));
    }

    // King attack from the tally the enemy pieces built, plus the shelter penalty; without
    // an enemy queen it weighs by how many other enemy pieces are left.
    const int count = std::min(c.tally_count[Us], 15);
    // Keeps the opening half of the packed shelter value, since danger is an opening-only number.
    const int shelter = (Us == WHITE ? c.pawns.white_shelter : c.pawns.black_shelter) >> 16;
    // Queen, rook and knight on the zone give 9 * 80 / 8 = 90 before shelter; a pawn attacking it
    // too makes the count 4 and the result 160.
    int danger = KING_ATTACK_SCALE[count] * c.tally_weight[Us] / 8 + shelter;
    // Shelter is scaled as well. With danger 73 and four enemy pieces left this gives 73 * 4 / 8 =
    // 36; with none left it gives 0.
    if (!p.piece_bb[CODE<Them, QUEEN>])
      danger = danger * popcount(p.piece_bb[CODE<Them, ROOK>] | p.piece_bb[CODE<Them, KNIGHT>] |
                                 p.piece_bb[CODE<Them, LIGHT_BISHOP>] | p.piece_bb[CODE<Them, DARK_BISHOP>]) / 8;
    add_for<Us>(c.king_safety, -S(danger, 0));

    // A flat bonus: a third threat adds nothing. The counter rises once per attacking piece, or
    // once per piece hit by a pawn, so both sides' piece loops must have run.
    if (c.threats[Us] >= 2) add(S(15, 25));

    // The enemy king cut off on the edge file by a rook or queen on the file next to it.
    const Bitboard heavy = p.piece_bb[CODE<Us, ROOK>] | p.piece_bb[CODE<Us, QUEEN>];
    const Bitboard all_pawns = own_pawns | their_pawns;
    const int king_file = file_of(their_king);
    if (king_file == 0 || king_file == 7) {
      const Bitboard next_file = file_bb(king_file == 0 ? 1 : 6);
      // Given once however many heavy pieces stand there, and much smaller if a pawn of either
      // colour is on that file.
      if (heavy & next_file) add((all_pawns & next_file) ? S(0, 5) : S(5, 20));
    }
  }

  void passed_pawns(int ending) {
    const unsigned files = Us == WHITE ? c.pawns.white_passed_files : c.pawns.black_passed_files;
    const Bitboard own_rooks = p.piece_bb[CODE<Us, ROOK>], own_queens = p.piece_bb[CODE<Us, QUEEN>];
    const Bitboard own_king_bit = c.king_bit[Us];
    for (unsigned f = 0; f < 8; ++f) {
      if (!(files >> f & 1)) continue;
      // With doubled pawns only the leading one is scored.
      const Square s = foremost<Us>(own_pawns & file_bb(int(f)));
      const int r = relative_rank<Us>(s);
      // Also keeps the shift by r - 1 further down from going negative.
      if (r < 3) continue;
      const Bitboard front = front_span<Us>(s);
      int32_t v = 0;
      if (ending == ENDING_ROOKS) {
        // A rook in front of its own passer blocks it.
        if (front & own_rooks) v = packed_sub(v, r == 6 ? S(100, 100) : r == 5 ? S(25, 25) : 0);
        const Bitboard their_rooks = p.piece_bb[CODE<Them, ROOK>];
        // The own king stands before its edge passer while an enemy rook holds the next file. The
        // endgame cost doubles with each rank, from 4 on rank 3 to 32 on rank 6.
        if ((front & own_king_bit) && (((own_king_bit & FILE_A) && (their_rooks & file_bb(1))) ||
                                       ((own_king_bit & FILE_H) && (their_rooks & file_bb(6)))))
          v = packed_add(v, S(0, -(1 << (r - 1))));
      }
      // A pawn is never on its last rank, so the square ahead is on the board. This bonus and the
      // next three add up: a wholly free passer on relative rank 6 gets S(55, 110), one on rank 5
      // S(31, 60).
      if (!(p.occupied & square_bit[s + FORWARD<Us>])) v = packed_add(v, PASSER_FREE_SQUARE[r]);
      if (!(front & own_all)) v = packed_add(v, PASSER_NO_OWN_BLOCKER[r]);
      if (!(front & their_all)) v = packed_add(v, PASSER_NO_ENEMY_BLOCKER[r]);
      // One square in front that Them attacks and Us does not is enough to lose this bonus.
      if (!(front & c.out.attacks[Them] & ~c.out.attacks[Us])) v = packed_add(v, PASSER_UNCONTESTED[r]);
      if (ending == ENDING_QUEENS) {
        // An own queen in front on rank 6 lowers the queen-ending bonus from S(40, 40) to S(30,
        // 30).
        if (r == 6 && (front & own_queens)) v = packed_sub(v, S(10, 10));
        v = packed_add(v, PASSER_QUEEN_ENDING[r]);
      }
      add_for<Us>(c.passed, v);
    }
  }
};

}  // namespace

// Runs both sides in step, since each reads what the other leaves in the shared Context. The
// caller must have pointed both out.xray_from entries at arrays that any square can index.
PieceTerms evaluate_piece_terms(const Position& p, const PawnEntry& pawns, uint8_t eval_flags, AttackFields& out) {
  Context c{p, pawns, out, {}, {}, {}};
  // The pawn attack sets come first because the Side constructors below derive safe from them.
  c.pawn_attacks[WHITE] = pawn_attack_set<WHITE>(p.piece_bb[W_PAWN]);
  c.pawn_attacks[BLACK] = pawn_attack_set<BLACK>(p.piece_bb[B_PAWN]);
  c.king_zone[WHITE] = king_attacks[p.white_king_sq];
  c.king_zone[BLACK] = king_attacks[p.black_king_sq];
  c.king_bit[WHITE] = square_bit[p.white_king_sq];
  c.king_bit[BLACK] = square_bit[p.black_king_sq];
  // Pawns attacking the zone open the tally.
  c.tally_count[BLACK] = (c.pawn_attacks[WHITE] & c.king_zone[BLACK]) ? 1 : 0;
  c.tally_count[WHITE] = (c.pawn_attacks[BLACK] & c.king_zone[WHITE]) ? 1 : 0;

  Side<WHITE> white(c);
  Side<BLACK> black(c);
  white.pawns();
  black.pawns();
  white.queens();
  white.rooks();
  white.bishops();
  white.knights();
  black.queens();
  black.rooks();
  black.bishops();
  black.knights();

  // Kings join only now, after the piece loops, and before publish() copies the sets out.
  white.attacks |= c.king_zone[WHITE];
  black.attacks |= c.king_zone[BLACK];
  if (c.king_zone[WHITE] & c.king_bit[BLACK]) {  // only in positions set-up rejects for the side to move
    white.checkers |= c.king_bit[WHITE];
    black.checkers |= c.king_bit[BLACK];
  }
  // Both sides publish before either goes on, because king_terms() reads the other side's attacks
  // and passed_pawns() reads both.
  white.publish();
  black.publish();

  white.king_terms();
  black.king_terms();
  const int ending = ending_code(eval_flags);
  white.passed_pawns(ending);
  black.passed_pawns(ending);
  return {c.pieces, c.king_safety, c.passed};
}

}  // namespace eval
