// eval/material_table.cpp: builds the material table (phase-blended piece values, balance
// terms and the draw factor of drawish combinations) and looks positions up in it.
#include "eval/material_table.h"

#include <algorithm>

#include "board/bitops.h"
#include "board/tables.h"
#include "io/parallel_tasks.h"

namespace eval {

using namespace board;

// Turns the piece counts of both sides into a score, a scale and flags, and serves them by table
// lookup during evaluation. lane_values converts the settings into values at four phases,
// blended_balance interpolates between them, and entry_of shrinks the result by draw_factor and
// adds the scale and flags. build_material_table stores this for every index, so a changed
// piece_values has no effect on lookups until the table is rebuilt. probe_material goes through
// material_lookup, which falls back to a plain count when promotions have produced more pieces
// than the index can express, and then records the flags in the current state.
PieceValueSettings piece_values;
MaterialEntry material_table[MATERIAL_TABLE_SIZE];

namespace {

// Piece counts of one side as the index expresses them.
struct SideCounts {
  // Bishops are split by square colour because the index has room for one of each per side; the
  // split also lets opposite-coloured bishops be recognised.
  int pawns, knights, light_bishops, dark_bishops, rooks, queens;
  int bishops() const { return light_bishops + dark_bishops; }
  int minors() const { return knights + bishops(); }
  // Coarse strength that drives draw_factor: a minor piece is 1, a rook 2 and a queen 4, so queen
  // and rook make 6. Pawns are left out, and within the table's limits the sum runs from 0 to 12.
  int piece_points() const { return knights + bishops() + 2 * rooks + 4 * queens; }
  bool no_pieces() const { return knights + bishops() + rooks + queens == 0; }
};

// Values at the four phase points 32, 24, 8 and 0.
struct Lanes {
  int v[4];
};

// A setting of 0 yields 0 in all four lanes instead of dividing by zero, which is how the bishop
// pair is switched off. Otherwise the quotient is rounded down: the pawn numerators with setting
// 100 give 80, 90, 110 and 125.
Lanes divided(const int (&numerators)[4], int setting) {
  Lanes l{};
  for (int i = 0; i < 4; ++i) l.v[i] = setting > 0 ? int(unsigned(numerators[i]) / unsigned(setting)) : 0;
  return l;
}

struct LaneValues {
  Lanes pawn, knight, bishop, rook, queen, bishop_pair;
};

// Reads the settings at the moment of the call, so a caller that fills many entries takes one copy
// first and all entries then agree. With the default 45 the bishop pair comes to 35, 40, 50 and 55
// from full board to bare kings.
LaneValues lane_values() {
  const PieceValueSettings& s = piece_values;
  return {divided({8000, 9000, 11000, 12500}, s.pawn),
          divided({79500, 84000, 96000, 106500}, s.knight),
          divided({86800, 91450, 100750, 111600}, s.bishop),
          divided({202500, 225000, 275000, 305000}, s.rook),
          divided({760000, 831250, 973750, 1092500}, s.queen),
          divided({1575, 1800, 2250, 2475}, s.bishop_pair)};
}

// A deduction for owning both rooks; it grows as the board empties, from 16 to 32.
constexpr Lanes SECOND_ROOK = {{-16, -20, -28, -32}};
// A further deduction once rooks and queens together number two or more, so a side with two rooks
// pays both this and SECOND_ROOK.
constexpr Lanes MAJOR_PIECES = {{-8, -10, -14, -16}};
constexpr Lanes MORE_MINORS = {{20, 15, 10, 5}};
// Counted per knight and per pawn above or below five. Two knights beside eight pawns give 2 * 3 =
// 6 units, worth 30 at phase 0 and nothing at phase 32.
constexpr Lanes KNIGHT_WITH_PAWNS = {{0, 2, 4, 5}};
// The opposite tendency for rooks: the lanes are negative, so fewer than five pawns of its own
// turn the term into a bonus for the rook.
constexpr Lanes ROOK_WITH_PAWNS = {{-5, -4, -2, 0}};

// times is White's count minus Black's and may be negative, which keeps every sum in White's view.
void add(Lanes& sum, const Lanes& term, int times) {
  for (int i = 0; i < 4; ++i) sum.v[i] += term.v[i] * times;
}

// Phase-interpolated material balance, White's view.
int blended_balance(const LaneValues& lv, const SideCounts& w, const SideCounts& b) {
  Lanes sum{};
  add(sum, lv.pawn, w.pawns - b.pawns);
  add(sum, lv.knight, w.knights - b.knights);
  add(sum, lv.bishop, w.bishops() - b.bishops());
  add(sum, lv.rook, w.rooks - b.rooks);
  add(sum, lv.queen, w.queens - b.queens);
  // The difference of two conditions is 1, 0 or -1, so a feature both sides have cancels out.
  add(sum, lv.bishop_pair, (w.bishops() == 2) - (b.bishops() == 2));
  add(sum, SECOND_ROOK, (w.rooks == 2) - (b.rooks == 2));
  add(sum, MAJOR_PIECES, (w.rooks + w.queens >= 2) - (b.rooks + b.queens >= 2));
  // Paid once to the side with more minor pieces, however large the surplus is.
  add(sum, MORE_MINORS, (w.minors() > b.minors()) - (w.minors() < b.minors()));
  add(sum, KNIGHT_WITH_PAWNS, w.knights * (w.pawns - 5) - b.knights * (b.pawns - 5));
  add(sum, ROOK_WITH_PAWNS, w.rooks * (w.pawns - 5) - b.rooks * (b.pawns - 5));

  // The phase: a minor piece counts 1, a rook 3 and a queen 6. Full piece sets give 8 + 12 + 12 =
  // 32, the most the table's counts allow, so the last formula below never extrapolates.
  const int p = w.minors() + b.minors() + 3 * (w.rooks + b.rooks) + 6 * (w.queens + b.queens);
  const int v32 = sum.v[0], v24 = sum.v[1], v8 = sum.v[2], v0 = sum.v[3];
  // Linear between the two neighbouring phase points. The pieces meet at 8 and 24, where both
  // formulas give v8 or v24, so trading a piece causes no jump. Division truncates towards zero,
  // so swapping the colours only flips the sign.
  if (p < 8) return (p * v8 + (8 - p) * v0) / 8;
  if (p < 24) return ((p - 8) * v24 + (24 - p) * v8) / 16;
  return ((p - 24) * v32 + (32 - p) * v24) / 8;
}

// How much of the balance survives, in tenths: combinations a strong side s cannot (or can
// hardly) win against the weak side w get a factor below 10.
int draw_factor(const SideCounts& s, const SideCounts& w, bool white_strong) {
  // The cases below compare piece points first and look at the actual pieces only where equal
  // points hide different chances. s is the side the blended balance favours, not necessarily the
  // one with more points.
  const int ps = s.piece_points(), pw = w.piece_points();
  const bool w_minor = w.minors() > 0;
  const bool w_major = w.rooks + w.queens > 0;
  // Two points without a rook can only be two minor pieces.
  const bool two_minors_w = pw == 2 && w.rooks == 0;
  // With exactly one bishop each, differing light-bishop counts mean that the bishops stand on
  // different colours.
  const bool opposite_bishops = s.bishops() == 1 && w.bishops() == 1 && s.light_bishops != w.light_bishops;

  // With two pawns the weak side cannot hope to give up a piece for the last one, so the balance
  // stays whole.
  if (s.pawns >= 2) return 10;
  if (s.pawns == 1) {
    if (pw == 0) return 10;
    if (pw == 1) {
      if (ps == 1) return 3;
      if (ps == 2 && s.rooks == 1) return 7;
      if (ps == 2 && s.knights == 2) return w.pawns > 0 ? 5 : 3;
      return 10;
    }
    if (pw == 2 && w.rooks == 1) return ps == 2 && s.rooks == 1 ? 8 : 10;
    // The rook was handled on the line above, so the weak side has two minor pieces here.
    if (pw == 2) return ps == 2 ? 4 : 10;
    if (pw == 4 && w.queens == 1 && ps == 4) return 7;
    if (ps != pw) return 10;
    // Only equal piece points get this far: an extra pawn is worth less when the defender has a
    // minor piece that could be given up for it.
    return w_minor ? 3 : 5;
  }

  // The strong side has no pawns.
  switch (ps) {
    case 0: return 10;
    // A lone knight or bishop cannot force mate, so the whole advantage is wiped out, whatever the
    // balance was.
    case 1: return 0;
    case 2:
      if (pw == 0) {
        if (s.knights == 2) return white_strong && w.pawns > 0 ? 3 : 0;
        return 10;
      }
      // Against a single minor piece a rook or two minor pieces rarely win. The exception is two
      // bishops against a knight, which keep 8 tenths.
      if (pw == 1) {
        if (s.rooks == 1 && w.knights == 1) return 2;
        if (s.bishops() == 2 && w.knights == 1) return 8;
        return 1;
      }
      if (pw == 2) return 1;
      return 10;
    case 3:
      // Three points are either three minor pieces or a rook and one minor piece, so testing for
      // the rook separates the two.
      if (s.rooks == 0) {  // three minor pieces
        if (pw == 3) return 2;
        if (pw == 2 && w.rooks == 1) return s.bishops() == 2 ? 7 : 2;
        if (two_minors_w) return s.bishops() == 2 && w.knights == 2 ? 4 : 2;
        return 10;
      }
      // rook and minor piece
      if (pw == 3) return 2;
      if (pw == 2 && w.rooks == 1) return 1;
      if (two_minors_w) {
        if (s.bishops() == 1 && w.knights == 2) return 6;
        if (w.knights != 1) return 2;
        // Rook and bishop against bishop and knight: bishops on different colours keep 7 tenths,
        // bishops on the same colour 2.
        return opposite_bishops ? 7 : 2;
      }
      return 10;
    case 4:
      if (s.queens == 1) {
        // Queen against two points: two knights hold best with 2, bishop and knight leave 8, and a
        // rook or two bishops leave 7.
        if (pw == 2) return w.knights == 2 ? 2 : w.knights == 1 ? 8 : 7;
        if (pw == 3 || pw == 4) return 1;
        return 10;
      }
      if (s.rooks == 2) {
        if (pw == 3) return 2;
        if (pw == 4) return 1;
        if (pw == 2) return w.rooks > 0 ? 10 : 7;
        return 10;
      }
      if (s.rooks == 0) {  // two knights and two bishops
        if (pw == 3) return w.rooks == 1 ? 4 : 2;
        if (pw == 4) return w.queens == 1 ? 8 : 1;
        return 10;
      }
      // rook and two minor pieces
      if (pw == 3) return w.rooks == 1 ? 3 : 2;
      if (pw == 4) return 2;
      return 10;
    case 5:
      if (s.queens == 1) {  // queen and minor piece
        if (pw == 5) return 1;
        if (pw == 4) {
          if (w.rooks != 2) return 2;
          return s.bishops() == 1 ? 7 : s.knights == 1 ? 3 : 2;
        }
        return 10;
      }
      if (s.rooks == 1) {  // rook and three minor pieces
        if (pw == 5) return 2;
        if (pw == 4) {
          if (w.rooks == 2) return 7;
          if (w.rooks == 1) return 3;
          if (w.queens == 1) return 9;
          return 1;
        }
        return 10;
      }
      // two rooks and a minor piece
      if (pw == 5) return 1;
      if (pw == 4) {
        if (w.rooks == 2) return 3;
        if (w.rooks == 1) return 2;
        if (w.queens == 1) {
          if (s.knights == 1) return 7;
          if (s.bishops() == 1) return 8;
          return 10;
        }
        return 1;
      }
      return 10;
    case 6:
      // The order of these tests matters: six points without a queen need at least one rook, so
      // once the single rook is excluded the next branch must have two.
      if (s.queens == 0 && s.rooks == 1) {  // rook and four minor pieces
        if (pw == 5) return w.rooks == 2 ? 3 : w.rooks == 1 ? 2 : w.queens == 1 ? 9 : 10;
        if (pw == 6) return w.queens == 0 ? 1 : w.rooks > 0 ? 4 : 2;
        return 10;
      }
      if (s.queens == 0) {  // two rooks and two minor pieces
        if (pw == 5) return w.rooks == 1 ? 1 : w.rooks == 2 ? 2 : w.queens == 1 ? 7 : 10;
        if (pw == 6) return 1;
        return 10;
      }
      if (s.rooks == 1) {  // queen and rook
        if (pw == 4) return !w_major ? 2 : w.rooks == 1 ? 6 : w.rooks == 2 ? 3 : 10;
        if (pw == 5) return w_major ? 1 : 10;
        if (pw == 6) return 1;
        return 10;
      }
      // queen and two minor pieces
      if (pw == 5) return w.rooks == 2 ? 2 : w.rooks == 1 ? 1 : w.queens == 1 ? 2 : 10;
      if (pw == 4) return w_major ? 10 : 5;
      if (pw == 6) return 1;
      return 10;
    default: {
      // From seven points on, the exact mix matters less than the margin, measured here as 9, 5
      // and 3 for queen, rook and minor piece. Queen, rook and bishop against queen and rook is 17
      // to 14, a lead of 3, and keeps 4 tenths. Even a large lead stops at 9 because there is no
      // pawn to promote.
      const int sv = 9 * s.queens + 5 * s.rooks + 3 * s.minors();
      const int wv = 9 * w.queens + 5 * w.rooks + 3 * w.minors();
      if (sv < wv + 2) return 1;
      if (sv == wv + 2) return 2;
      if (sv == wv + 3) return 4;
      if (sv == wv + 4) return 7;
      return 9;
    }
  }
}

// Exact match of the pieces; pawns are ignored, so callers that care about them test them
// separately.
bool only(const SideCounts& c, int knights, int bishops, int rooks, int queens) {
  return c.knights == knights && c.bishops() == bishops && c.rooks == rooks && c.queens == queens;
}

int scale_of(const SideCounts& w, const SideCounts& b) {
  // The larger pawn count sets the scale in most of these endings. Opposite-coloured bishops with
  // four pawns give 4 * 4 + 48 = 64, half the score, while a pure pawn ending with four gives 160.
  // The maximum is 192, which fits the entry's eight bits.
  const int m = std::max(w.pawns, b.pawns);
  auto each = [&](int n, int bs, int r, int q) { return only(w, n, bs, r, q) && only(b, n, bs, r, q); };
  // Comparing only the light bishops is enough because it is used only where each side has exactly
  // one bishop.
  const bool same_colour_bishops = w.light_bishops == b.light_bishops;
  if (each(1, 0, 0, 0)) return m + 128;
  if (each(0, 0, 0, 1)) return m + 112;
  if (each(0, 0, 1, 0)) return 2 * m + 96;
  if (each(0, 1, 0, 0)) return same_colour_bishops ? 2 * m + 120 : 4 * m + 48;
  if (each(0, 0, 0, 0)) return (24 - m) * 8;
  if (each(0, 1, 1, 0) && !same_colour_bishops) return m + 112;
  return 128;
}

int ending_of(const SideCounts& w, const SideCounts& b) {
  auto each = [&](int n, int bs, int r, int q) { return only(w, n, bs, r, q) && only(b, n, bs, r, q); };
  if (each(0, 0, 0, 1)) return ENDING_QUEENS;
  if (each(0, 0, 1, 0)) return ENDING_ROOKS;
  if (each(0, 1, 0, 0)) return w.light_bishops == b.light_bishops ? ENDING_BISHOPS_SAME : ENDING_BISHOPS_OPPOSITE;
  if (each(1, 0, 0, 0)) return ENDING_KNIGHTS;
  if ((only(w, 1, 0, 0, 0) && only(b, 0, 1, 0, 0)) || (only(w, 0, 1, 0, 0) && only(b, 1, 0, 0, 0)))
    return ENDING_KNIGHT_BISHOP;
  // Unlike the other codes this one depends on the pawns: bare kings and a single pawn of either
  // colour, the material of king and pawn against king.
  if (each(0, 0, 0, 0) && w.pawns + b.pawns == 1) return ENDING_SINGLE_PAWN;
  return ENDING_NONE;
}

uint8_t flags_of(const SideCounts& w, const SideCounts& b) {
  const bool w_lone_minor = only(w, 1, 0, 0, 0) || only(w, 0, 1, 0, 0);
  const bool b_lone_minor = only(b, 1, 0, 0, 0) || only(b, 0, 1, 0, 0);
  // A single minor piece with few pawns on the board does not make a null move safe.
  const bool few_pawns = w.pawns <= 4 && b.pawns <= 4;
  uint8_t flags = 0;
  // Example: Black with one knight and four pawns each gets no bit; a fifth pawn on either side
  // sets it.
  if (!b.no_pieces() && !(b_lone_minor && few_pawns)) flags |= FLAG_BLACK_PIECES;
  if (!w.no_pieces() && !(w_lone_minor && few_pawns)) flags |= FLAG_WHITE_PIECES;
  // Codes run from 0 to 7, so the shifted value fills bits 2 to 4 and cannot spill into the
  // lone-minor bits.
  flags |= uint8_t(ending_of(w, b) << ENDING_SHIFT);
  if (w_lone_minor) flags |= FLAG_WHITE_LONE_MINOR;
  if (b_lone_minor) flags |= FLAG_BLACK_LONE_MINOR;
  // Pawns of both sides must be gone, since a pawn of the bare king's side would also change the
  // ending.
  const bool no_pawns = w.pawns + b.pawns == 0;
  if (no_pawns && ((only(w, 1, 1, 0, 0) && b.no_pieces()) || (only(b, 1, 1, 0, 0) && w.no_pieces())))
    flags |= FLAG_KBN_MATE;
  return flags;
}

MaterialEntry entry_of(const LaneValues& lv, const SideCounts& w, const SideCounts& b) {
  const int c = blended_balance(lv, w, b);
  const bool white_strong = c > 0;
  // A balance of 0 takes the Black branch, which is harmless because any factor leaves it 0.
  // Example with default settings and no pawns: White's rook against a bishop blends to 235 at
  // phase 4, the factor is 1, and 23 is stored.
  const int f = white_strong ? draw_factor(w, b, true) : draw_factor(b, w, false);
  return {int16_t(c * f / 10), uint8_t(scale_of(w, b)), flags_of(w, b)};
}

// Digit decoding of a material index, least significant digit first.
void decode(int index, SideCounts& w, SideCounts& b) {
  // The order and bases must agree with material_index and with the loops in build_material_table.
  // Index 292 is 4 + 288: one white rook and one black dark-squared bishop.
  w.queens = index % 2; index /= 2;
  b.queens = index % 2; index /= 2;
  w.rooks = index % 3; index /= 3;
  b.rooks = index % 3; index /= 3;
  w.light_bishops = index % 2; index /= 2;
  w.dark_bishops = index % 2; index /= 2;
  b.light_bishops = index % 2; index /= 2;
  b.dark_bishops = index % 2; index /= 2;
  w.knights = index % 3; index /= 3;
  b.knights = index % 3; index /= 3;
  w.pawns = index % 9; index /= 9;
  b.pawns = index % 9;
}

}  // namespace

// The index is not checked. With unchanged settings the result equals the stored table entry,
// which makes it a way to verify the table.
MaterialEntry fill_material_entry(int index) {
  SideCounts w{}, b{};
  decode(index, w, b);
  return entry_of(lane_values(), w, b);
}

void build_material_table() {
  const LaneValues lv = lane_values();
  // One row per count of black pawns, the most significant digit: the rows are filled in
  // parallel, each in index order, and the table is the same whatever the order of the rows.
  constexpr int ROWS = 9;
  constexpr int ROW_ENTRIES = MATERIAL_TABLE_SIZE / ROWS;
  static_assert(ROW_ENTRIES * ROWS == MATERIAL_TABLE_SIZE);
  // Each task has its own counts and writes only its own 46656 entries, while lv is shared and
  // only read, so no locking is needed.
  io::run_in_parallel(ROWS, [&lv](int row) {
    SideCounts w{}, b{};
    b.pawns = row;
    MaterialEntry* out = material_table + row * ROW_ENTRIES;
    // The loops run from the most significant digit outside to White's queens inside, which makes
    // out advance in step with the index. Swapping two loops would file entries under the wrong
    // material.
    for (w.pawns = 0; w.pawns <= 8; ++w.pawns)
      for (b.knights = 0; b.knights <= 2; ++b.knights)
        for (w.knights = 0; w.knights <= 2; ++w.knights)
          for (b.dark_bishops = 0; b.dark_bishops <= 1; ++b.dark_bishops)
            for (b.light_bishops = 0; b.light_bishops <= 1; ++b.light_bishops)
              for (w.dark_bishops = 0; w.dark_bishops <= 1; ++w.dark_bishops)
                for (w.light_bishops = 0; w.light_bishops <= 1; ++w.light_bishops)
                  for (b.rooks = 0; b.rooks <= 2; ++b.rooks)
                    for (w.rooks = 0; w.rooks <= 2; ++w.rooks)
                      for (b.queens = 0; b.queens <= 1; ++b.queens)
                        for (w.queens = 0; w.queens <= 1; ++w.queens) *out++ = entry_of(lv, w, b);
  });
}

namespace {

// Checks the pieces that promotion can multiply. Two bishops on the same square colour are already
// out of range, although the side has only two.
bool counts_in_range(const Position& p) {
  for (int colour = 0; colour < 16; colour += 8) {
    if (popcount(p.piece_bb[colour + QUEEN]) > 1 || popcount(p.piece_bb[colour + ROOK]) > 2 ||
        popcount(p.piece_bb[colour + LIGHT_BISHOP]) > 1 || popcount(p.piece_bb[colour + DARK_BISHOP]) > 1 ||
        popcount(p.piece_bb[colour + KNIGHT]) > 2)
      return false;
  }
  return true;
}

// Simpler than flags_of: any piece besides king and pawns sets the bit, even a lone minor, and the
// ending code stays ENDING_NONE.
uint8_t fallback_flags(const Position& p) {
  auto has_pieces = [&](int colour) {
    return (p.piece_bb[colour] & ~p.piece_bb[colour + PAWN] & ~p.piece_bb[colour + KING]) != 0;
  };
  return uint8_t((has_pieces(ALL_WHITE) ? FLAG_WHITE_PIECES : 0) | (has_pieces(ALL_BLACK) ? FLAG_BLACK_PIECES : 0));
}

}  // namespace

// Uses fixed values, independent of piece_values, with neither phase nor draw factor. A second
// white queen in an otherwise equal position therefore scores 975.
int fallback_material_value(const Position& p) {
  auto n = [&](int code) { return popcount(p.piece_bb[code]); };
  int v = (n(W_PAWN) - n(B_PAWN)) * 100 + (n(W_KNIGHT) - n(B_KNIGHT)) * 325 +
          (n(W_LIGHT_BISHOP) + n(W_DARK_BISHOP) - n(B_LIGHT_BISHOP) - n(B_DARK_BISHOP)) * 325 +
          (n(W_ROOK) - n(B_ROOK)) * 500 + (n(W_QUEEN) - n(B_QUEEN)) * 975;
  // The pair needs a bishop on each square colour; two on the same colour earn nothing.
  if (n(W_LIGHT_BISHOP) && n(W_DARK_BISHOP)) v += 50;
  if (n(B_LIGHT_BISHOP) && n(B_DARK_BISHOP)) v -= 50;
  return v;
}

MaterialProbe material_lookup(const Position& p) {
  const uint32_t material = p.state->material;
  // An out-of-range signature may index beyond the table, so its entry is read only once
  // the counts are known to fit.
  if ((material & MATERIAL_RANGE_FLAG) && !counts_in_range(p))
    return {fallback_material_value(p), 128, fallback_flags(p)};
  // The range bit may still be set here when the counts fit again, so material_index has to give
  // the right index regardless of it.
  const MaterialEntry& e = material_table[material_index(material)];
  return {e.value, e.scale, e.flags};
}

// Writes to the current state only. After a second queen has been captured, the range bit goes
// away here and later lookups skip the counting.
MaterialProbe probe_material(Position& p) {
  PositionState& st = *p.state;
  const MaterialProbe m = material_lookup(p);
  st.eval_flags = m.flags;
  st.eval_exact = 0;
  // The signature is a plain sum of increments, so once every count fits again its index is
  // right and the position counts as normal.
  if ((st.material & MATERIAL_RANGE_FLAG) && counts_in_range(p)) st.material &= ~MATERIAL_RANGE_FLAG;
  return m;
}

}  // namespace eval
