// eval/evaluate.cpp: the five paths of the evaluation (cache, tablebase, pawn ending, lazy
// estimate, full evaluation) and the final combination, written once for the side to move.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdint>

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/tables.h"
#include "eval/eval_cache.h"
#include "eval/gain.h"
#include "eval/pawn_endings.h"
#include "eval/pawn_structure.h"
#include "eval/score.h"
#include "nnue/accumulator_stack.h"
#include "nnue/network_choice.h"

namespace eval {

using namespace board;

namespace {
bool no_triplebases() { return false; }
bool no_answer(Position&, int&) { return false; }
}  // namespace

TriplebaseHook triplebase_hook = {no_triplebases, no_answer};
int network_scale_percent = DEFAULT_NETWORK_SCALE_PERCENT;

namespace {

bool on_or_next_to(Square king, Square corner) { return king == corner || (king_attacks[corner] & square_bit[king]); }

// The weak side W, to move, has only its king and blocked pawns, is not in check and every
// square around its king is attacked: stalemate.
template <Color W>
bool stalemated(const Position& p, uint8_t flags, const AttackFields& fields) {
  constexpr uint8_t PIECES = W == WHITE ? FLAG_WHITE_PIECES : FLAG_BLACK_PIECES;
  const Bitboard pawns = p.piece_bb[CODE<W, PAWN>];
  return !(flags & PIECES) && p.piece_bb[ALL<W>] == (pawns | square_bit[king_sq_of<W>(p)]) &&
         !(push_set<W>(pawns) & ~p.occupied) && !(king_attacks[king_sq_of<W>(p)] & ~fields.attacks[~W]) &&
         !fields.king_checkers[W];
}

// The strong side St has a lone minor piece: a knight cannot drive the king from the corner
// in front of a rook pawn on the seventh, a bishop cannot help a rook pawn whose queening
// square it does not control, and without a pawn nothing wins.
template <Color St>
bool lone_minor_draw(const Position& p) {
  constexpr Color W = ~St;
  const Bitboard pawns = p.piece_bb[CODE<St, PAWN>], their_pawns = p.piece_bb[CODE<W, PAWN>];
  const Square weak_king = king_sq_of<W>(p);
  auto rel = [](Square s) { return relative_square<St>(s); };
  auto bit = [&](Square s) { return square_bit[rel(s)]; };
  if (!pawns) return true;
  if (p.piece_bb[CODE<St, KNIGHT>]) {
    return (pawns == bit(sq::A7) && on_or_next_to(weak_king, rel(sq::A8))) ||
           (pawns == bit(sq::H7) && on_or_next_to(weak_king, rel(sq::H8)));
  }
  // A bishop that does not control the queening corner of the rook pawns.
  const Bitboard bishops = p.piece_bb[CODE<St, LIGHT_BISHOP>] | p.piece_bb[CODE<St, DARK_BISHOP>];
  const bool light_bishop = bishops & ~DARK_SQUARES;
  const Square h_corner = rel(sq::H8), a_corner = rel(sq::A8);
  if (light_bishop == is_dark(h_corner) && !(pawns & ~file_bb(7))) {
    const bool fortress_breaks = (pawns & bit(sq::H5)) && their_pawns == (bit(sq::H6) | bit(sq::G7));
    return on_or_next_to(weak_king, h_corner) && !fortress_breaks;
  }
  if (light_bishop == is_dark(a_corner) && !(pawns & ~file_bb(0))) {
    const bool fortress_breaks = (pawns & bit(sq::A5)) && their_pawns == (bit(sq::A6) | bit(sq::B7));
    return on_or_next_to(weak_king, a_corner) && !fortress_breaks;
  }
  return false;
}

// Drives the bare king towards a corner the bishop controls.
int kbn_mating_penalty(const Position& p, bool white_wins) {
  const Square k = white_wins ? p.black_king_sq : p.white_king_sq;
  const int winner = white_wins ? ALL_WHITE : ALL_BLACK;
  const bool light = p.piece_bb[winner + LIGHT_BISHOP] != 0;
  const Square c1 = light ? sq::A8 : sq::A1, c2 = light ? sq::H1 : sq::H8;
  const int f = file_of(k), r = rank_of(k);
  const int edge = std::min(std::min(f, r), std::min(7 - f, 7 - r));
  const int corner = std::min(king_distance(k, c1), king_distance(k, c2));
  return 10 * edge + 20 * corner;
}

// What holds whatever gave the score v (White's view): the fifty-move damping, towards 14/64
// at the draw and never below nothing whatever the counter; a stalemated bare king; a lone
// minor piece that cannot win.
template <Color Us> int draw_rules(const Position& p, uint8_t flags, const AttackFields& fields, int v) {
  const PositionState& st = *p.state;
  if (st.rule50 > 50) v = std::max(114 - int(st.rule50), 0) * v / 64;

  if (v > 0) {
    if (Us == BLACK && stalemated<BLACK>(p, flags, fields)) v = 0;
    if ((flags & FLAG_WHITE_LONE_MINOR) && lone_minor_draw<WHITE>(p)) v = 0;
  } else {
    if (Us == WHITE && stalemated<WHITE>(p, flags, fields)) v = 0;
    if ((flags & FLAG_BLACK_LONE_MINOR) && lone_minor_draw<BLACK>(p)) v = 0;
  }
  return v;
}

}  // namespace

bool drawn_by_material(const Position& p) {
  const auto minors = [&p](Color c) {
    const int all = c << 3;
    return popcount(p.piece_bb[all + KNIGHT] | p.piece_bb[all + LIGHT_BISHOP] | p.piece_bb[all + DARK_BISHOP]);
  };
  const Bitboard winners = p.piece_bb[W_PAWN] | p.piece_bb[B_PAWN] | p.piece_bb[W_ROOK] | p.piece_bb[B_ROOK] |
                           p.piece_bb[W_QUEEN] | p.piece_bb[B_QUEEN];
  return !winners && minors(WHITE) <= 1 && minors(BLACK) <= 1;
}

template <Color Us>
int combine_evaluation(const Position& p, const MaterialProbe& m, const PawnEntry& pawns, int32_t positional,
                       const AttackFields& fields) {
  const PositionState& st = *p.state;
  int v = (m.value + blend(positional, st.material & 0xFF)) * m.scale / 128;

  // Few pawn files (and few of them free) make an advantage harder to convert.
  if (v > 0) v -= std::min(v, 100) * pawns.white_draw_factor / 64;
  else v += std::min(-v, 100) * pawns.black_draw_factor / 64;

  if (m.flags & FLAG_KBN_MATE) {
    const int penalty = kbn_mating_penalty(p, v > 0);
    v = v > 0 ? v - penalty : v + penalty;
  }

  return draw_rules<Us>(p, m.flags, fields, v);
}

template int combine_evaluation<WHITE>(const Position&, const MaterialProbe&, const PawnEntry&, int32_t,
                                       const AttackFields&);
template int combine_evaluation<BLACK>(const Position&, const MaterialProbe&, const PawnEntry&, int32_t,
                                       const AttackFields&);

namespace {

// Beyond +-15000: a tablebase result, which the search takes as the position's final score.
bool exact_score(int v) { return v > 15000 || v < -15000; }

// Endings whose classical evaluation holds knowledge the network does not replace: the KPK
// bitbases' verdict of a single pawn (exact), and the drive into the bishop's corner that
// mates with bishop and knight.
bool classical_ending(uint8_t flags) {
  return ending_code(flags) == ENDING_SINGLE_PAWN || (flags & FLAG_KBN_MATE);
}

// The network's score in place of the classical terms, with the rules that hold whatever
// the score's source (draw_rules; material that cannot win; in a pawn ending a side
// without pawns cannot win).
// Every evaluation is a full one: no lazy estimate mixes the classical piece-square change
// into the network's score.
template <Color Us> int network_result(const Position& p, uint8_t flags, const AttackFields& fields, int score) {
  if (drawn_by_material(p)) return 0;
  // Scaled, the score still stays clear of the exact scores' range.
  int v = std::clamp((Us == WHITE ? score : -score) * network_scale_percent / 100, -nnue::NETWORK_SCORE_LIMIT,
                     nnue::NETWORK_SCORE_LIMIT);
  if ((p.state->material & 0xFF) == 0 && ((v > 0 && !p.piece_bb[W_PAWN]) || (v < 0 && !p.piece_bb[B_PAWN]))) v = 0;
  return draw_rules<Us>(p, flags, fields, v);
}

template <Color Us> void evaluate_with_network(Position& p, const MaterialProbe& m, Move move) {
  PositionState& st = *p.state;
  compute_attacks(p);
  const AttackFields fields{{st.white_attacks, st.black_attacks},
                            {st.white_xray_blockers, st.black_xray_blockers},
                            {st.white_king_checkers, st.black_king_checkers},
                            {p.white_xray_from, p.black_xray_from}};
  const int score = nnue::stacked_score(nnue::active_network(), nnue::active_network_id(), p);
  const int v = network_result<Us>(p, m.flags, fields, score);
  st.eval = Us == WHITE ? v : -v;
  st.positional_eval = v - m.value;
  st.lazy_count = 0;
  if (move && p.state[-1].lazy_count == 0) record_gain(p, move);
}

template <Color Us> void evaluate_side(Position& p, int low, int high, Move move) {
  PositionState& st = *p.state;
  const PositionState& prev = p.state[-1];

  // Material.
  const MaterialProbe m = probe_material(p);
  const int e = m.value;

  // A position evaluated before.  With the network on only the tablebases' exact scores and
  // the classical endings come from the cache: a hit skips the network, and the children of
  // a position whose accumulator was skipped would each need a refresh.
  int cached;
  const bool network = nnue::network_in_use && !classical_ending(m.flags);
  if (eval_cache_of(p).probe(st.key, cached) && (!network || exact_score(cached))) {
    st.lazy_count = 0;
    compute_attacks(p);
    st.positional_eval = (Us == WHITE ? cached : -cached) - e;
    st.eval = cached;
    if (move && prev.lazy_count == 0) record_gain(p, move);
    if (exact_score(cached)) st.eval_exact = 1;
    return;
  }

  // TripleBases for positions with few men.
  if (tablebase_men(p) < 6 && triplebase_hook.ready()) {
    compute_attacks(p);
    int result;
    if (triplebase_hook.probe(p, result)) {
      int v = 0;
      if (result != 0) {
        const int t = 21000 - 64 * (2 * popcount(p.occupied) + p.ply);
        v = (result > 0 ? t : -t) + (Us == WHITE ? e : -e);
      }
      st.eval = v;
      st.lazy_count = 1;
      st.positional_eval = 0;
      eval_cache_of(p).store(st.key, v);
      st.eval_exact = 1;
      return;
    }
  }

  if (network) {
    evaluate_with_network<Us>(p, m, move);
    return;
  }

  // The pawn entry, as far as the hash has it.
  PawnEntry pawns;
  read_pawn_slot(st.pawn_key, pawns);
  bool pawns_valid = entry_is_valid(pawns, st.pawn_key);

  // Kings and pawns only.
  if ((st.material & 0xFF) == 0) {
    evaluate_pawn_ending<Us>(p, e, m.scale, pawns);
    st.lazy_count = 1;
    st.positional_eval = 0;
    eval_cache_of(p).store(st.key, st.eval);
    return;
  }

  // Lazy exit: the previous positional score plus the moved piece's piece-square
  // change, when that alone is far outside the window.  Lone minor pieces with few pawn
  // files and the bishop-and-knight mate depend on terms the estimate does not see.
  if ((m.flags & (FLAG_WHITE_LONE_MINOR | FLAG_BLACK_LONE_MINOR)) && !pawns_valid) {
    compute_pawn_entry(p, pawns);
    pawns_valid = true;
  }
  const bool estimate_allowed = !((m.flags & FLAG_WHITE_LONE_MINOR) && pawns.white_pawn_files <= 1) &&
                                !((m.flags & FLAG_BLACK_LONE_MINOR) && pawns.black_pawn_files <= 1) &&
                                !(m.flags & FLAG_KBN_MATE);
  if (estimate_allowed) {
    int32_t d = 0;
    if (move) {
      const Square from = move_from(move), to = move_to(move);
      const int piece = p.board[to];
      d = packed_sub(PieceSquare[piece][to], PieceSquare[piece][from]);
      if (st.captured) d = packed_sub(d, PieceSquare[st.captured][to]);
    }
    const int g = prev.positional_eval + blend(d, st.material & 0xFF);
    const int estimate = Us == WHITE ? e + g : -(e + g);
    const int64_t margin = 16 * int64_t(prev.lazy_count);
    if (estimate < -int64_t(high) - margin || estimate > -int64_t(low) + margin) {
      st.lazy_count = uint8_t(prev.lazy_count < 255 ? prev.lazy_count + 1 : 255);
      st.eval = estimate;
      st.positional_eval = g;
      compute_attacks(p);
      return;
    }
  }

  // Full evaluation.
  if (!pawns_valid) compute_pawn_entry(p, pawns);
  AttackFields fields{{}, {}, {}, {p.white_xray_from, p.black_xray_from}};
  const PieceTerms terms = evaluate_piece_terms(p, pawns, st.eval_flags, fields);
  st.white_attacks = fields.attacks[WHITE];
  st.black_attacks = fields.attacks[BLACK];
  st.white_xray_blockers = fields.xray_blockers[WHITE];
  st.black_xray_blockers = fields.xray_blockers[BLACK];
  st.white_king_checkers = fields.king_checkers[WHITE];
  st.black_king_checkers = fields.king_checkers[BLACK];

  // Final combination and write-back.
  const int32_t positional = packed_add(packed_add(pawns.score, st.pst), terms.total());
  const int v = combine_evaluation<Us>(p, m, pawns, positional, fields);
  st.eval = Us == WHITE ? v : -v;
  st.positional_eval = v - e;
  st.lazy_count = 0;
  eval_cache_of(p).store(st.key, st.eval);
  if (move && prev.lazy_count == 0) record_gain(p, move);
}

}  // namespace

bool network_replaces(uint8_t flags) { return !classical_ending(flags); }

int network_final_score(const Position& p, uint8_t flags, const AttackFields& fields, int score) {
  const int v = p.white_to_move ? network_result<WHITE>(p, flags, fields, score)
                                : network_result<BLACK>(p, flags, fields, score);
  return p.white_to_move ? v : -v;
}

void evaluate(Position& p, int low, int high, Move move) {
  if (p.white_to_move) evaluate_side<WHITE>(p, low, high, move);
  else evaluate_side<BLACK>(p, low, high, move);
}

}  // namespace eval
