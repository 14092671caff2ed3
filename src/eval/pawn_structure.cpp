// eval/pawn_structure.cpp: the pawn entry (islands, doubled, isolated and backward pawns,
// passed pawns and their king distances, pawn colours, king shelter) and the shelter tables.
#include "eval/pawn_structure.h"

#include <algorithm>

#include "board/bitops.h"
#include "board/tables.h"
#include "eval/score.h"

namespace eval {

using namespace board;

ShelterRecord shelter_records[8];
Bitboard king_open_diagonals[64];

namespace {

// Rows of the passed-pawn table by relative rank; ranks 0-2 and 7 are zero in every row.
constexpr int OWN_KING_WEIGHT[8] = {0, 0, 0, 1, 2, 3, 5, 0};
constexpr int ENEMY_KING_WEIGHT[8] = {0, 0, 0, 2, 4, 6, 10, 0};
constexpr int32_t PASSED_BASE[8] = {0, 0, 0, S(10, 10), S(20, 25), S(40, 50), S(60, 75), 0};
constexpr int32_t PASSED_ONE_SIDED[8] = {0, 0, 0, 0, S(2, 5), S(5, 10), S(10, 20), 0};
constexpr int32_t PASSED_PROTECTED[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(15, 25), 0};
constexpr int32_t PASSED_CONNECTED[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(20, 30), 0};
constexpr int32_t OPEN_NOT_PASSED[8] = {0, 0, 0, S(5, 5), S(10, 12), S(20, 25), 0, 0};

constexpr int DRAW_FACTOR[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// Weight of a pawn in the bishop's colour counts: central pawns block more diagonals.
constexpr uint8_t PAWN_COLOUR_WEIGHT_BY_RANK[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 1, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 2, 3, 5, 5, 3, 2, 1},
    {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 3, 3, 3, 2, 1}, {1, 1, 2, 2, 2, 2, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
};

constexpr int32_t ISLAND = S(0, 3);
constexpr int32_t UNSUPPORTED_NEIGHBOUR = S(1, 2);
constexpr int32_t DOUBLED_BLOCKED_SUPPORTED = S(2, 4), DOUBLED_BLOCKED = S(4, 8);
constexpr int32_t ISOLATED_BLOCKED = S(5, 8), BACKWARD_BLOCKED = S(5, 5);
constexpr int32_t DOUBLED_OPEN_SUPPORTED = S(4, 8), DOUBLED_OPEN = S(10, 18);
constexpr int32_t ISOLATED_OPEN = S(15, 20), BACKWARD_OPEN = S(10, 15);
constexpr int32_t KING_TAKES_PAWN = S(0, 5);
constexpr int32_t CASTLING_RIGHT = S(5, 0);

constexpr int SHELTER_INTACT_REPLACEMENT = 10;

// King-to-square distance that weighs ranks half as much when the king stands in front of
// the pawn (ahead in Us's direction: a higher square for White, a lower one for Black).
template <Color Us> int pawn_king_distance(Square king, Square s) {
  const int df = std::abs(file_of(king) - file_of(s)), dr = std::abs(rank_of(king) - rank_of(s));
  const bool ahead = Us == WHITE ? king > s : king < s;
  return std::max(6 * df, (ahead ? 3 : 6) * dr);
}

struct SideResult {
  int32_t score = 0;  // Us's view
  unsigned passed_files = 0;
  unsigned light = 0, dark = 0;
};

template <Color Us> SideResult pawn_side(const Position& p, int& own_king_min, int& enemy_king_min) {
  constexpr Color Them = ~Us;
  const Bitboard own = p.piece_bb[CODE<Us, PAWN>], their = p.piece_bb[CODE<Them, PAWN>];
  const Bitboard all_pawns = own | their;
  const Square own_king = king_sq_of<Us>(p), enemy_king = king_sq_of<Them>(p);
  SideResult out;

  const unsigned files = file_byte(own);
  for (int f = 0; f < 8; ++f)
    if ((files >> f & 1) && (f == 0 || !(files >> (f - 1) & 1))) out.score = packed_sub(out.score, ISLAND);

  Bitboard passed_so_far = 0;
  // Taken from Us's first rank upwards, a-file first, so both sides see the same order.
  for (Bitboard rel = relative_set<Us>(own); rel;) {
    const Square s = relative_square<Us>(pop_lowest(rel));
    const int f = file_of(s), r = relative_rank<Us>(s);
    const Square front = s + FORWARD<Us>;

    own_king_min = std::min(own_king_min, pawn_king_distance<Us>(own_king, s));
    enemy_king_min = std::min(enemy_king_min, pawn_king_distance<Us>(enemy_king, s));

    const unsigned weight = PAWN_COLOUR_WEIGHT_BY_RANK[rank_of(s)][f] * ((their & square_bit[front]) ? 2 : 1);
    (is_dark(s) ? out.dark : out.light) += weight;

    if (f >= 2 && (own & square_bit[s - 2]) && !(own & file_bb(f - 1) & ranks_at_or_ahead<Us>(rank_of(s))))
      out.score = packed_sub(out.score, UNSUPPORTED_NEIGHBOUR);

    const bool doubled = (own & file_bb(f) & ~square_bit[s]) != 0;
    const Bitboard neighbours = own & adjacent_files[f];
    // A pawn with no neighbour level or behind it that cannot safely reach the square where
    // a neighbour would protect it.
    auto backward = [&] {
      if (neighbours & ranks_at_or_behind<Us>(rank_of(s))) return false;
      const int steps = (own & pawn_attacks<Us>(s)) ? 1 : (own & pawn_attacks<Us>(front)) ? 2 : 3;
      if (r + steps > 7) return false;
      const Square a = s + steps * FORWARD<Us>;
      return (their & pawn_attacks<Us>(a)) != 0;
    };

    if (front_span<Us>(s) & all_pawns) {
      if (doubled) out.score = packed_sub(out.score, neighbours ? DOUBLED_BLOCKED_SUPPORTED : DOUBLED_BLOCKED);
      if (!neighbours) out.score = packed_sub(out.score, ISOLATED_BLOCKED);
      else if (backward()) out.score = packed_sub(out.score, BACKWARD_BLOCKED);
      continue;
    }

    if (doubled) out.score = packed_sub(out.score, neighbours ? DOUBLED_OPEN_SUPPORTED : DOUBLED_OPEN);
    if (!neighbours) out.score = packed_sub(out.score, ISOLATED_OPEN);
    else if (backward()) out.score = packed_sub(out.score, BACKWARD_OPEN);

    const Bitboard stoppers = their & passed_mask<Us>(s);
    const Bitboard levers = their & pawn_attacks<Us>(s);
    const Bitboard defenders = own & pawn_attacks<Them>(s);
    // Only pawns that could capture it stand in the way, and they can be exchanged off.
    if (stoppers && ((stoppers & ~levers) || popcount(defenders) < popcount(levers))) {
      out.score = packed_add(out.score, OPEN_NOT_PASSED[r]);
      continue;
    }

    int32_t bonus = PASSED_BASE[r];
    if (defenders) bonus = packed_add(bonus, PASSED_PROTECTED[r]);
    if (!(their & files_left_of[f]) || !(their & files_right_of[f])) bonus = packed_add(bonus, PASSED_ONE_SIDED[r]);
    const Bitboard near_ranks = ranks_from[std::max(rank_of(s) - 2, 0)] & ranks_up_to[std::min(rank_of(s) + 2, 7)];
    // At most the two nearest earlier passed neighbours count.
    Bitboard partners = relative_set<Us>(passed_so_far & adjacent_files[f] & near_ranks);
    for (int n = 0; n < 2 && partners; ++n) {
      const Square partner = relative_square<Us>(pop_lowest(partners));
      bonus = packed_add(bonus, packed_add(PASSED_CONNECTED[r], PASSED_CONNECTED[relative_rank<Us>(partner)]));
    }
    passed_so_far |= square_bit[s];
    out.passed_files |= 1u << f;
    out.score = packed_add(out.score, bonus);

    if (r >= 3) {
      const int race = pawn_king_distance<Us>(enemy_king, front) * ENEMY_KING_WEIGHT[r] -
                       pawn_king_distance<Us>(own_king, front) * OWN_KING_WEIGHT[r];
      out.score = packed_add(out.score, S(0, race));
    }
  }
  return out;
}

}  // namespace

void build_shelter_tables() {
  // Files in front of a king on each file: nearer edge, middle, far.
  constexpr int FILES[8][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4},
                               {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5}};
  constexpr uint8_t SHELTER[3][8] = {{30, 0, 5, 15, 20, 25, 25, 25},
                                     {55, 0, 15, 40, 50, 55, 55, 55},
                                     {30, 0, 10, 20, 25, 30, 30, 30}};
  constexpr uint8_t STORM[3][8] = {{5, 0, 35, 15, 5, 0, 0, 0},
                                   {10, 0, 50, 20, 10, 0, 0, 0},
                                   {10, 0, 50, 20, 10, 0, 0, 0}};
  constexpr uint8_t DIAGONAL[4][8] = {{10, 0, 2, 4, 6, 8, 10, 10},
                                      {8, 0, 2, 4, 6, 7, 8, 8},
                                      {6, 0, 2, 3, 4, 5, 6, 6},
                                      {4, 0, 1, 2, 3, 4, 4, 4}};
  for (int f = 0; f < 8; ++f) {
    ShelterRecord& rec = shelter_records[f];
    for (int i = 0; i < 3; ++i) {
      rec.files[i] = file_bb(FILES[f][i]);
      for (int r = 0; r < 8; ++r) {
        rec.shelter[i][r] = SHELTER[i][r];
        rec.storm[i][r] = STORM[i][r];
      }
    }
    for (int r = 0; r < 8; ++r) rec.diagonal[r] = DIAGONAL[std::min(f, 7 - f)][r];
  }
  for (Square k = 0; k < 64; ++k) {
    // Towards the h-side for a king on files a-d, towards the a-side for files e-h.
    const int df = file_of(k) <= 3 ? 1 : -1;
    Bitboard diagonals = 0;
    for (int dr : {1, -1})
      for (int f = file_of(k) + df, r = rank_of(k) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr)
        diagonals |= square_bit[make_square(f, r)];
    king_open_diagonals[k] = diagonals;
  }
}

template <Color Us> int shelter_value(const Position& p, Square k) {
  constexpr Color Them = ~Us;
  const ShelterRecord& rec = shelter_records[file_of(k)];
  const Bitboard own = p.piece_bb[CODE<Us, PAWN>] & ranks_at_or_ahead<Us>(rank_of(k));
  const Bitboard their = p.piece_bb[CODE<Them, PAWN>];
  auto nearest_rank = [](Bitboard b) { return b ? relative_rank<Us>(rearmost<Us>(b)) : 0; };

  int own_rank[3], their_rank[3];
  int v = 0;
  for (int i = 0; i < 3; ++i) {
    own_rank[i] = nearest_rank(own & rec.files[i]);
    their_rank[i] = nearest_rank(their & rec.files[i]);
    v += rec.shelter[i][own_rank[i]];
  }
  // Three pawns unmoved in front of the king still score a little: the sum would be zero.
  if (v == rec.shelter[0][1] + rec.shelter[1][1] + rec.shelter[2][1]) v = SHELTER_INTACT_REPLACEMENT;
  v += rec.diagonal[nearest_rank(own & king_open_diagonals[k])];
  for (int i = 0; i < 3; ++i) {
    int storm = rec.storm[i][their_rank[i]];
    if (their_rank[i] == own_rank[i] + 1) storm >>= 1;  // the storming pawn is already blocked
    v += storm;
  }
  return v;
}
template int shelter_value<WHITE>(const Position&, Square);
template int shelter_value<BLACK>(const Position&, Square);

namespace {

template <Color Us> int32_t castled_shelter(const Position& p) {
  constexpr int OO = Us == WHITE ? WHITE_OO : BLACK_OO, OOO = Us == WHITE ? WHITE_OOO : BLACK_OOO;
  constexpr Square G = Us == WHITE ? sq::G1 : sq::G8, C = Us == WHITE ? sq::C1 : sq::C8;
  int w = shelter_value<Us>(p, king_sq_of<Us>(p));
  // A king that may still castle is as safe as the better of its castled squares, at a price.
  if (p.state->castling & OO) w = std::min(w, shelter_value<Us>(p, G) + 5);
  if (p.state->castling & OOO) w = std::min(w, shelter_value<Us>(p, C) + 5);
  return S(w, 0);
}

}  // namespace

void build_pawn_entry(const Position& p, PawnEntry& e) {
  const Bitboard wp = p.piece_bb[W_PAWN], bp = p.piece_bb[B_PAWN];
  e = PawnEntry{};

  int white_king_min = 30000, black_king_min = 30000;
  const SideResult w = pawn_side<WHITE>(p, white_king_min, black_king_min);
  const SideResult b = pawn_side<BLACK>(p, black_king_min, white_king_min);

  const unsigned wfiles = file_byte(wp), bfiles = file_byte(bp);
  e.white_pawn_files = uint8_t(popcount(wfiles));
  e.black_pawn_files = uint8_t(popcount(bfiles));
  e.white_draw_factor = uint8_t(DRAW_FACTOR[e.white_pawn_files] * DRAW_FACTOR[popcount(wfiles & ~bfiles)]);
  e.black_draw_factor = uint8_t(DRAW_FACTOR[e.black_pawn_files] * DRAW_FACTOR[popcount(bfiles & ~wfiles)]);
  e.white_light_pawns = uint8_t(w.light);
  e.white_dark_pawns = uint8_t(w.dark);
  e.black_light_pawns = uint8_t(b.light);
  e.black_dark_pawns = uint8_t(b.dark);
  e.white_passed_files = uint8_t(w.passed_files);
  e.black_passed_files = uint8_t(b.passed_files);

  int32_t score = packed_sub(w.score, b.score);
  // The king nearer to the pawns has the better ending.
  if (wp | bp) score = packed_add(score, S(0, black_king_min - white_king_min));
  if (king_attacks[p.white_king_sq] & bp & ~pawn_attack_set<BLACK>(bp)) score = packed_add(score, KING_TAKES_PAWN);
  if (king_attacks[p.black_king_sq] & wp & ~pawn_attack_set<WHITE>(wp)) score = packed_sub(score, KING_TAKES_PAWN);
  const int castling = p.state->castling;
  score = packed_add(score, packed_mul(CASTLING_RIGHT, popcount(Bitboard(castling & 3)) - popcount(Bitboard(castling & 12))));
  e.score = score;

  e.white_shelter = castled_shelter<WHITE>(p);
  e.black_shelter = castled_shelter<BLACK>(p);
  e.check = check_word_for(e, p.state->pawn_key);
}

void compute_pawn_entry(const Position& p, PawnEntry& e) {
  build_pawn_entry(p, e);
  write_pawn_slot(p.state->pawn_key, e);
}

}  // namespace eval
