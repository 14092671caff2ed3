#include "search/ponder_move.h"

#include "board/attacks.h"
#include "board/make_move.h"
#include "search/driver_state.h"
#include "search/principal_variation.h"
#include "search/search.h"
#include "search/search_control.h"
#include "search/tt.h"

namespace search {

using namespace board;

namespace {

// The reply to the best move when the tables have none: the move the PV search of the side
// now to move left in the state above the current one.  The search's node count and its
// poll countdown are kept as they were, so that this short search changes neither.
template <Color Us>
Move search_ponder_move(Position& p) {
  const bool in_check = king_checkers_of<Us>(*p.state) != 0;
  const uint64_t nodes = p.nodes.get();
  const int64_t countdown = poll_countdown[p.thread_index].value;
  for (int depth = 2; depth <= 10; depth += 2) {
    poll_countdown[p.thread_index].value = INT64_MAX;
    pv_search<Us>(p, -32750, 32750, depth, in_check);
  }
  poll_countdown[p.thread_index].value = countdown;
  p.nodes.set(nodes);
  return p.state[1].move;
}

// The ponder move for the position after the best move, already made and evaluated.
Move reply_to_best(Position& p) {
  Move candidate = pv_move(p.state->key);
  if (!candidate && ponder_option)
    candidate = p.white_to_move ? search_ponder_move<WHITE>(p) : search_ponder_move<BLACK>(p);
  if (!candidate || !valid_for_side_to_move(p, candidate)) return 0;
  make_and_evaluate(p, candidate);
  const bool illegal = mover_left_king_attacked(p);
  unmake_move_by_side(p, candidate);
  return illegal ? 0 : candidate;
}

}  // namespace

Move ponder_move(Position& root, Move best) {
  if (!best) return 0;
  make_and_evaluate(root, best);
  const Move reply = reply_to_best(root);
  unmake_move_by_side(root, best);
  return reply;
}

}  // namespace search
