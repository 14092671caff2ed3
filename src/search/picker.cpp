#include "search/picker.h"

#include <utility>

#include "board/attacks.h"
#include "board/see.h"

namespace search {

using board::all_of;
using board::Color;
using board::Move;
using board::Position;
using board::ScoredMove;

namespace {

// Capture words whose victim is worth at least the attacker: they never lose material and
// skip the exchange test.
constexpr ScoredMove EQUAL_OR_WINNING = 3u << 20;

// One selection step: the greatest remaining word (unsigned) is swapped to the read
// position and taken; 0 when the list is used up.  A cutoff usually comes after a few
// captures, so this beats sorting the whole list.
ScoredMove take_best(MovePicker& mp) {
  ScoredMove* list = mp.moves;
  unsigned best = mp.next;
  if (!list[best]) return 0;
  for (unsigned i = best + 1; list[i]; ++i)
    if (list[i] > list[best]) best = i;
  std::swap(list[best], list[mp.next]);
  return list[mp.next++];
}

ScoredMove take_in_order(const ScoredMove* list, unsigned& next) {
  const ScoredMove w = list[next];
  if (w) ++next;
  return w;
}

bool is_hash_move(ScoredMove w, const MovePicker& mp) { return int(w & board::MOVE_MASK) == mp.hash_move; }

template <Color Us> bool valid_hash_move(const Position& p, const MovePicker& mp) {
  return mp.hash_move && board::move_is_valid<Us>(p, Move(mp.hash_move));
}

// A killer is a quiet move of an earlier node at this ply.  If its destination is occupied
// now it would be a capture, which the capture stages already offered.
template <Color Us> bool usable_killer(const Position& p, const MovePicker& mp, Move killer) {
  return killer && killer != mp.hash_move && board::captured_by(p, killer) == board::EMPTY &&
         board::move_is_valid<Us>(p, killer);
}

}  // namespace

template <Color Us> ScoredMove next_move(const Position& p, MovePicker& mp) {
  constexpr Color Them = ~Us;
  const board::PositionState& st = *p.state;

  switch (mp.phase) {
    // Normal order: hash move, good captures, killers, quiet moves, losing captures.
    case PHASE_NORMAL:
      mp.phase = PHASE_CAPTURES;
      if (valid_hash_move<Us>(p, mp)) return ScoredMove(mp.hash_move);
      [[fallthrough]];
    case PHASE_CAPTURES:
      board::generate_captures<Us>(p, mp.moves, all_of<Them>(p));
      mp.next = 0;
      mp.phase = PHASE_GOOD_CAPTURES;
      [[fallthrough]];
    case PHASE_GOOD_CAPTURES:
      while (const ScoredMove w = take_best(mp)) {
        if (is_hash_move(w, mp)) continue;
        if ((w & EQUAL_OR_WINNING) || board::see_ok<Us>(p, Move(w))) return w;
        mp.bad_captures[mp.bad_count++] = w;
      }
      mp.phase = PHASE_KILLER1;
      [[fallthrough]];
    case PHASE_KILLER1:
      mp.phase = PHASE_KILLER2;
      if (usable_killer<Us>(p, mp, st.killer1)) return st.killer1;
      [[fallthrough]];
    case PHASE_KILLER2:
      mp.phase = PHASE_QUIETS;
      if (usable_killer<Us>(p, mp, st.killer2)) return st.killer2;
      [[fallthrough]];
    case PHASE_QUIETS:
      if (!mp.quiets_generated) {
        ScoredMove* end = board::generate_quiets<Us>(p, mp.moves);
        // Also orders the list by history, highest first.
        board::remove_moves(mp.moves, end, Move(mp.hash_move), st.killer1, st.killer2);
        mp.next = 0;
        mp.quiets_generated = true;
      }
      if (const ScoredMove w = take_in_order(mp.moves, mp.next)) return w;
      mp.bad_captures[mp.bad_count] = 0;
      mp.next = 0;
      mp.phase = PHASE_BAD_CAPTURES;
      [[fallthrough]];
    case PHASE_BAD_CAPTURES:
      return take_in_order(mp.bad_captures, mp.next);

    // Capture-only order: hash move, captures onto the targets, then quiet checks.
    case PHASE_CAPTURES_ONLY:
      mp.phase = PHASE_TARGET_CAPTURES;
      if (valid_hash_move<Us>(p, mp)) return ScoredMove(mp.hash_move);
      [[fallthrough]];
    case PHASE_TARGET_CAPTURES:
      board::generate_captures<Us>(p, mp.moves, mp.targets);
      mp.next = 0;
      mp.phase = PHASE_TARGET_PICK;
      [[fallthrough]];
    case PHASE_TARGET_PICK:
      while (const ScoredMove w = take_best(mp))
        if (!is_hash_move(w, mp)) return w;
      board::generate_quiet_checks<Us>(p, mp.moves, mp.targets);
      mp.next = 0;
      mp.phase = PHASE_TARGET_CHECKS;
      [[fallthrough]];
    case PHASE_TARGET_CHECKS:
      return take_in_order(mp.moves, mp.next);

    case PHASE_LIST:
      return take_in_order(mp.moves, mp.next);

    // Low-depth order: hash move, captures, quiet checks, then the moves with a gain.
    case PHASE_LOW_DEPTH:
      mp.phase = PHASE_LOW_CAPTURES;
      if (valid_hash_move<Us>(p, mp)) return ScoredMove(mp.hash_move);
      [[fallthrough]];
    case PHASE_LOW_CAPTURES:
      board::generate_captures<Us>(p, mp.moves, all_of<Them>(p));
      mp.next = 0;
      mp.phase = PHASE_LOW_PICK;
      [[fallthrough]];
    case PHASE_LOW_PICK:
      while (const ScoredMove w = take_best(mp))
        if (!is_hash_move(w, mp)) return w;
      board::generate_quiet_checks<Us>(p, mp.moves, all_of<Them>(p));
      mp.next = 0;
      mp.phase = PHASE_LOW_CHECKS;
      [[fallthrough]];
    case PHASE_LOW_CHECKS:
      if (const ScoredMove w = take_in_order(mp.moves, mp.next)) return w;
      board::generate_gain_quiets<Us>(p, mp.moves, mp.min_gain);
      mp.next = 0;
      mp.phase = PHASE_LOW_GAINS;
      [[fallthrough]];
    case PHASE_LOW_GAINS:
      return take_in_order(mp.moves, mp.next);

    default:  // PHASE_EXHAUSTED
      return 0;
  }
}

template ScoredMove next_move<board::WHITE>(const Position&, MovePicker&);
template ScoredMove next_move<board::BLACK>(const Position&, MovePicker&);

}  // namespace search
