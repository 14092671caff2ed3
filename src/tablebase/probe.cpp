#include "tablebase/probe.h"

#include "board/attacks.h"
#include "board/bitops.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "io/output.h"

namespace tablebase {

using namespace board;

namespace {

// How good a TotalBase value is for the side to move: a win, a draw, then the longer losses.
int goodness(int value) { return value == WIN_VALUE ? 1000 : value == DRAW_VALUE ? 500 : value; }

template <Color Us>
bool probe_totalbase_ep_for(Position& p, int& value) {
  constexpr Color Them = ~Us;
  int stored;
  if (!probe_totalbase(p, stored)) return false;
  value = stored;
  const Square ep = p.state->ep_square;
  if (!ep) return true;
  // The best capture for the mover; one that leads to an unknown position spoils the probe.
  for (Bitboard b = pawn_attacks<Them>(ep) & p.piece_bb[CODE<Us, PAWN>]; b;) {
    const Move m = make_move_code(pop_lowest(b), ep, FLAG_EP);
    make_move_uncounted(p, m);
    compute_attacks(p);
    int after = 0;
    const bool legal = !own_king_attacked<Us>(p);
    const bool known = !legal || probe_totalbase(p, after);
    unmake_move<Us>(p, m);
    if (!known) return false;
    if (!legal) continue;
    // The opponent's value seen by the mover: its loss is a win here, its win a loss of
    // unknown length, counted as the shortest.
    const int mine = after >= SHORTEST_LOSS ? 1 : after == DRAW_VALUE ? DRAW_VALUE : SHORTEST_LOSS;
    if (goodness(mine) > goodness(value)) value = mine;
  }
  return true;
}

template <Color Us>
bool probe_triplebase_for(Position& p, int& value);

// The side to move's best result over the legal moves of the list by the tables: 1 as soon
// as one wins, else 0 when one draws, else -1 (also when none is legal).  False when a move
// leads where the tables know nothing.
template <Color Us>
bool best_move_result(Position& p, const ScoredMove* list, const ScoredMove* end, int& best) {
  constexpr Color Them = ~Us;
  best = -1;
  for (const ScoredMove* entry = list; entry != end; ++entry) {
    const Move x = Move(*entry & MOVE_MASK);
    make_move_uncounted(p, x);
    compute_attacks(p);
    if (own_king_attacked<Us>(p)) {
      unmake_move<Us>(p, x);
      continue;
    }
    int w;
    const bool known = probe_triplebase_for<Them>(p, w);
    unmake_move<Us>(p, x);
    if (!known) return false;
    if (w == -1) {
      best = 1;
      return true;
    }
    if (w == 0) best = 0;
  }
  return true;
}

template <Color Us>
bool probe_triplebase_for(Position& p, int& value) {
  constexpr Color Them = ~Us;
  const PositionState& st = *p.state;
  if (st.castling || st.ep_square) return false;
  if (attacks_of<Us>(st) & square_bit[king_sq_of<Them>(p)]) return false;

  ScoredMove list[MAX_MOVES];
  // Tables of five men do not store positions in check: every evasion is looked at.
  if (popcount(p.occupied) >= 5 && king_checkers_of<Us>(st)) {
    int best_evasion;
    if (!best_move_result<Us>(p, list, generate_evasions<Us>(p, list, ~Bitboard(0)), best_evasion))
      return false;
    value = best_evasion;
    return true;
  }

  // Tables store positions as if no capture were possible: captures are looked at here.
  int best_capture;
  if (!best_move_result<Us>(p, list, generate_captures<Us>(p, list, all_of<Them>(p)), best_capture))
    return false;
  if (best_capture == 1) {
    value = 1;
    return true;
  }
  int stored;
  if (!probe_triplebase_table(p, stored)) return false;
  value = stored > best_capture ? stored : best_capture;
  return true;
}

}  // namespace

void init_tablebases() {
  init_totalbases();
  init_triplebases();
  triplebases_loaded = false;
  triplebase_eval_allowed = true;
}

bool probe_totalbase(Position& p, int& value) {
  return probe_blocked_pair_choices(p, [&](const ProbeRecord& r) {
    if (r.count == 0) {  // the bare kings: a draw no table needs to hold
      value = DRAW_VALUE;
    } else {
      int table;
      uint64_t position;
      if (!totalbase_index(r, table, position)) return false;
      const uint8_t* block = fetch_block(totalbase_registry[table], position);
      if (!block || !block[position % BLOCK_SIZE]) return false;
      value = block[position % BLOCK_SIZE];
    }
    p.tb_hits.add(1);
    return true;
  });
}

bool probe_totalbase_ep(Position& p, int& value) {
  return p.white_to_move ? probe_totalbase_ep_for<WHITE>(p, value)
                         : probe_totalbase_ep_for<BLACK>(p, value);
}

bool probe_triplebase_table(Position& p, int& value) {
  return probe_blocked_pair_choices(p, [&](const ProbeRecord& r) {
    int table;
    uint64_t number;
    if (r.count == 0)
      value = 0;
    else if (triplebase_index(r, table, number))
      value = 2 - triplebase_block_value(triplebase_records[table], number);
    else
      return false;
    p.tb_hits.add(1);
    return true;
  });
}

bool probe_triplebase(Position& p, int& value) {
  return p.white_to_move ? probe_triplebase_for<WHITE>(p, value)
                         : probe_triplebase_for<BLACK>(p, value);
}

bool triplebase_probe_ready() { return triplebases_loaded && triplebase_eval_allowed; }

}  // namespace tablebase
