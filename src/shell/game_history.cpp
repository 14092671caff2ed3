#include "shell/game_history.h"

#include <cstring>

namespace shell {

using namespace board;

void make_room_for_move(Position& p) {
  const int64_t current = p.state - p.state_stack;
  if (current + 1 < GAME_STATE_LIMIT && p.key_count + 1 < GAME_STATE_LIMIT) return;
  compact_game_history(p);
}

void compact_game_history(Position& p) {
  const int64_t current = p.state - p.state_stack;
  // Oldest position worth keeping: the one the last irreversible move led to.
  int64_t first = current;
  while (first > 1 && p.state_stack[first].reversible_plies > 0 && current - first < REPETITION_WINDOW)
    --first;
  const int64_t kept = current - first + 1;
  const int64_t shift = first - 1;
  if (shift <= 0) return;

  std::memmove(&p.state_stack[1], &p.state_stack[first], kept * sizeof(PositionState));
  std::memset(&p.state_stack[0], 0, sizeof(PositionState));
  p.state -= shift;

  // The keys of the kept positions end at key_count; they move down by the same amount.
  int64_t key_from = p.key_count - (kept - 1);
  if (key_from < 0) key_from = 0;
  int64_t key_to = key_from - shift;
  if (key_to < 0) {  // fewer keys than states below: keep the most recent ones only
    key_from -= key_to;
    key_to = 0;
  }
  std::memmove(&p.key_history[key_to], &p.key_history[key_from],
               (p.key_count - key_from + 1) * sizeof(uint64_t));
  p.key_count -= key_from - key_to;
}

}  // namespace shell
