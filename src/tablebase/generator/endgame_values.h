// Values of solved positions, from the side to move's point of view, and their translation
// into the bytes of the two tablebase families.
#pragma once

#include <cstdint>

#include "tablebase/decompress.h"

namespace tablebase::gen {

// 0 not decided (yet), 1 draw, 2 not a legal position, 3 + p a result p plies from mate:
// odd p a win in (p + 1) / 2 moves, even p a loss in p / 2 moves (0: mated now).
constexpr uint8_t VALUE_UNKNOWN = 0;
constexpr uint8_t VALUE_DRAW = 1;
constexpr uint8_t VALUE_ILLEGAL = 2;
constexpr int MAX_MATE_PLIES = 252;

constexpr uint8_t value_at_ply(int plies) { return uint8_t(3 + plies); }
constexpr bool is_decided(uint8_t v) { return v >= 3; }
constexpr bool is_win(uint8_t v) { return v >= 3 && ((v - 3) & 1); }
constexpr bool is_loss(uint8_t v) { return v >= 3 && !((v - 3) & 1); }
constexpr int plies_to_mate(uint8_t v) { return v - 3; }
constexpr int loss_moves(uint8_t v) { return (v - 3) / 2; }

// The value of a move for the side that makes it, given the value of the position it leads
// to: a loss there is a win one ply further from mate here, and a win there a loss.
constexpr uint8_t value_for_mover(uint8_t successor) {
  return is_decided(successor) ? uint8_t(successor + 1) : successor;
}

// Larger is better for the side to move: the quickest win, then a draw, then the longest
// loss; "no move" ranks below everything.
constexpr int preference(uint8_t v) {
  if (is_win(v)) return 1000 - plies_to_mate(v);
  if (is_loss(v)) return -1000 + plies_to_mate(v);
  if (v == VALUE_DRAW) return 0;
  return -10000;
}

// TotalBase byte: 1 win, 2 draw, 3 + n a loss in n moves, 0 for no position.  Loss bytes stop
// at 250: 251 and 252 are run digits of the block codec.
constexpr uint8_t MAX_TOTALBASE_LOSS_BYTE = MAX_POSITION_BYTE;
constexpr uint8_t totalbase_byte(uint8_t v) {
  if (v == VALUE_ILLEGAL) return 0;
  if (is_win(v)) return 1;
  if (is_loss(v)) {
    const int b = 3 + loss_moves(v);
    return uint8_t(b > MAX_TOTALBASE_LOSS_BYTE ? MAX_TOTALBASE_LOSS_BYTE : b);
  }
  return 2;
}

// TripleBase class: 1 win, 2 draw, 3 loss (0 for no position).
constexpr uint8_t triplebase_byte(uint8_t v) {
  if (v == VALUE_ILLEGAL) return 0;
  return is_win(v) ? 1 : is_loss(v) ? 3 : 2;
}

}  // namespace tablebase::gen
