// eval/describe.cpp: the eval command's breakdown of the static evaluation.
#include "eval/describe.h"

#include <cstdio>

#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/material_table.h"
#include "eval/pawn_endings.h"
#include "eval/pawn_structure.h"
#include "eval/piece_terms.h"
#include "eval/score.h"
#include "nnue/accumulator.h"
#include "nnue/network_choice.h"

namespace eval {

using namespace board;

namespace {

// Formats one piece of text into a 160-byte buffer; snprintf cuts off whatever does not fit, so a
// longer line would lose its newline too.
void append(std::string& out, const char* format, auto... args) {
  char line[160];
  std::snprintf(line, sizeof line, format, args...);
  out += line;
}

void append_term(std::string& out, const char* name, int32_t packed, int phase) {
  append(out, "%-14s %8d %8d %8d\n", name, opening_half(packed), endgame_half(packed), blend(packed, phase));
}

template <Color Us> std::string describe(const Position& p) {
  const PositionState& st = *p.state;
  const MaterialProbe m = material_lookup(p);
  PawnEntry pawns;
  // The entry is a local copy: when the hash slot holds another key it is built here for this
  // report alone.
  read_pawn_slot(st.pawn_key, pawns);
  if (!entry_is_valid(pawns, st.pawn_key)) build_pawn_entry(p, pawns);
  // Scratch arrays take the place of the position's own x-ray tables, which a const Position must
  // keep unchanged.
  uint8_t xray_from[2][64] = {};
  AttackFields fields{{}, {}, {}, {xray_from[WHITE], xray_from[BLACK]}};
  const int phase = st.material & 0xFF;

  std::string out;
  append(out, "%-14s %8s %8s %8s   (White's view)\n", "term", "opening", "endgame", "blended");
  append(out, "%-14s %8s %8s %8d\n", "material", "", "", m.value);
  append_term(out, "piece-square", st.pst, phase);
  append_term(out, "pawns", pawns.score, phase);
  int score;
  // Phase 0 means kings and pawns only. This branch's score is already from the side to move's
  // view, so it is not negated as below.
  if (phase == 0) {
    score = pawn_ending_value<Us>(p, m.value, m.scale, m.flags, pawns, fields);
    append(out, "pawn ending: endgame halves, square and escort rules, KPK bitbases\n");
  } else {
    const PieceTerms terms = evaluate_piece_terms(p, pawns, m.flags, fields);
    append_term(out, "pieces", terms.pieces, phase);
    append_term(out, "king safety", terms.king_safety, phase);
    append_term(out, "passed pawns", terms.passed, phase);
    // The same packed sum the full evaluation forms. Material is not in it; combine_evaluation
    // adds that after blending, then applies scale and draw rules.
    const int32_t positional = packed_add(packed_add(pawns.score, st.pst), terms.total());
    append_term(out, "total", positional, phase);
    const int v = combine_evaluation<Us>(p, m, pawns, positional, fields);
    // combine_evaluation answers from White's view: 35 with Black to move becomes -35.
    score = Us == WHITE ? v : -v;
  }
  // Only the printed phase is capped, so 40 shows as 32; the terms above were blended with the
  // uncapped value.
  append(out, "phase %d, scale %d/128, rule50 %d\n", phase > 32 ? 32 : phase, m.scale, int(st.rule50));
  append(out, "static eval %d (side to move)\n", score);
  if (nnue::network_in_use) {
    const int network = nnue::score_from_scratch(nnue::active_network(), p);
    append(out, "network eval %d (side to move, %s)\n", network, nnue::loaded_network_name().c_str());
    // network_final_score tests for stalemate with the attack fields, so this must come after the
    // branch that was handed them to fill.
    if (network_replaces(m.flags))
      append(out, "eval in use %d (side to move, the network's with the draw rules)\n",
             network_final_score(p, m.flags, fields, network));
    else
      append(out, "eval in use %d (side to move: the classical evaluation keeps this ending)\n", score);
  }
  return out;
}

}  // namespace

std::string describe_evaluation(const Position& p) {
  return p.white_to_move ? describe<WHITE>(p) : describe<BLACK>(p);
}

}  // namespace eval
