#include "search/principal_variation.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "search/node_support.h"
#include "search/tt.h"

namespace search {

using namespace board;

Move table_move(uint64_t key) {
  if (const Move m = pv_move(key)) return m;
  const uint32_t check = tt_check_of(key);
  const TTSlot* bucket = tt_bucket(key);
  for (int i = 0; i < TT_BUCKET_ENTRIES; ++i) {
    TTEntry e;
    // The first match decides, even if its move is 0; later entries are not tried.
    if (tt_match(bucket[i], check, e)) return e.move;
  }
  return 0;
}

bool valid_for_side_to_move(const Position& p, Move m) {
  return p.white_to_move ? move_is_valid<WHITE>(p, m) : move_is_valid<BLACK>(p, m);
}

void make_and_evaluate(Position& p, Move m) {
  make_move_uncounted(p, m);
  eval::evaluate(p, eval::FULL_WINDOW_LOW, eval::FULL_WINDOW_HIGH, m);
}

namespace {

// A move of the walk: made with the attack information its validity tests need, and nothing
// more.  The walk writes to no table (no evaluation cache, no gain), so that reporting a line
// never changes what a search does next, however often or late the lines are reported.
void make_for_walk(Position& p, Move m) {
  make_move_uncounted(p, m);
  compute_attacks(p);
}

}  // namespace

int principal_variation(Position& p, Move first, Move* moves) {
  uint64_t seen[MAX_PV_KEYS + 2];
  int seen_count = 0;
  seen[seen_count++] = p.state->key;
  int length = 0;
  make_for_walk(p, first);
  moves[length++] = first;
  for (;;) {
    const uint64_t key = p.state->key;
    bool repeated = false;
    for (int i = 0; i < seen_count; ++i) repeated |= seen[i] == key;
    if (repeated) break;
    seen[seen_count++] = key;

    const Move m = table_move(key);
    if (!m || !valid_for_side_to_move(p, m) || seen_count > MAX_PV_KEYS || p.state->rule50 > 100)
      break;
    make_for_walk(p, m);
    // A table move that is pseudo-legal but exposes the king would make the line illegal
    // for the controller: the variation ends before it.
    if (mover_left_king_attacked(p)) {
      unmake_move_by_side(p, m);
      break;
    }
    moves[length++] = m;
  }
  for (int i = length; i > 0; --i) unmake_move_by_side(p, moves[i - 1]);
  return length;
}

}  // namespace search
