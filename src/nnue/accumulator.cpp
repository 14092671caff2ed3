// nnue/accumulator.cpp: refreshes, incremental changes and the output layer.
#include "nnue/accumulator.h"

#include <algorithm>

#include "board/bitops.h"
#include "nnue/kernels.h"

namespace nnue {

using namespace board;

// Fills only the values of both views; key and network_id stay as they were, so a caller that
// keeps the entry must tag it.
void refresh(const Network& net, const Position& p, Accumulator& acc) {
  const int16_t* rows[2][MAX_ACTIVE_FEATURES];
  int count = 0;
  // The count test keeps the row arrays in bounds: pieces past the 32nd would be left out of the
  // sum.
  for (Bitboard b = p.occupied; b && count < MAX_ACTIVE_FEATURES; ++count) {
    const Square s = pop_lowest(b);
    const int code = p.board[s];
    rows[WHITE][count] = net.ft_weight[feature_of(WHITE, code, s)];
    rows[BLACK][count] = net.ft_weight[feature_of(BLACK, code, s)];
  }
  for (const Color view : {WHITE, BLACK}) kernels::update(acc.values[view], net.ft_bias, rows[view], count, nullptr, 0);
}

void apply_change(const Network& net, const MoveChange& change, Direction direction, const Accumulator& from,
                  Accumulator& to) {
  const bool forwards = direction == Direction::FORWARDS;
  // Going backwards swaps the two lists, so rows the move added are subtracted and rows it removed
  // are added again.
  const PieceOnSquare* adds = forwards ? change.added : change.removed;
  const PieceOnSquare* subs = forwards ? change.removed : change.added;
  const int add_count = forwards ? change.added_count : change.removed_count;
  const int sub_count = forwards ? change.removed_count : change.added_count;
  for (const Color view : {WHITE, BLACK}) {
    // These arrays cap each count at two pieces.
    const int16_t* add_rows[2];
    const int16_t* sub_rows[2];
    for (int i = 0; i < add_count; ++i) add_rows[i] = net.ft_weight[feature_of(view, adds[i].code, adds[i].square)];
    for (int i = 0; i < sub_count; ++i) sub_rows[i] = net.ft_weight[feature_of(view, subs[i].code, subs[i].square)];
    kernels::update(to.values[view], from.values[view], add_rows, add_count, sub_rows, sub_count);
  }
}

int output(const Network& net, const Accumulator& acc, Color us) {
  const int64_t sum = kernels::screlu_sum(acc.values[us], acc.values[~us], net.out_weight);
  // With one value at 255, weight 64 and no bias: 255 * 255 * 64 / 255 = 16320, then 16320 * 400 /
  // 16320 = 400.
  const int64_t raw = sum / QA + net.out_bias;
  const int64_t score = raw * OUTPUT_SCALE / (QA * QB);
  return int(std::clamp<int64_t>(score, -NETWORK_SCORE_LIMIT, NETWORK_SCORE_LIMIT));
}

int score_from_scratch(const Network& net, const Position& p) {
  // Its tag is never set, since output reads only the values.
  Accumulator acc;
  refresh(net, p, acc);
  return output(net, acc, side_to_move(p));
}

}  // namespace nnue
