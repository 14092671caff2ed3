/*
 * Packs a board into a training record, unpacks the record into feature indices, and shuffles and
 * fingerprints sets of records. Packing and unpacking both walk the occupied squares from the
 * lowest bit up; that shared order alone tells which piece stands on which square.
 */
#include "nnue/training/training_position.h"

#include <bit>
#include <cstring>
#include <random>

#include "nnue/features.h"

namespace training {

TrainingPosition make_training_position(const board::Position& p, int score, int result) {
  TrainingPosition t;
  // The piece codes are ORed in below, and the fingerprint reads all 32 bytes, the unused ones
  // included.
  std::memset(&t, 0, sizeof t);
  t.occupied = p.occupied;
  int n = 0;
  for (board::Bitboard b = p.occupied; b; b &= b - 1, ++n) {
    const int code = p.board[std::countr_zero(b)];
    const int nibble = board::color_of(code) * 8 + nnue::NETWORK_KIND[board::kind_of(code)];
    // Piece n = 5 goes to byte 2, high half.
    t.pieces[n / 2] |= uint8_t(nibble << (4 * (n & 1)));
  }
  t.score = int16_t(score);
  t.result = uint8_t(result);
  t.black_to_move = p.white_to_move ? 0 : 1;
  return t;
}

int active_features(const TrainingPosition& t, uint16_t* us, uint16_t* them) {
  const int stm = t.black_to_move;
  int n = 0;
  for (uint64_t b = t.occupied; b; b &= b - 1, ++n) {
    const int square = std::countr_zero(b);
    const int nibble = (t.pieces[n / 2] >> (4 * (n & 1))) & 15;
    const int color = nibble >> 3, kind = nibble & 7;
    us[n] = uint16_t(nnue::feature_index(stm, color, kind, square));
    them[n] = uint16_t(nnue::feature_index(stm ^ 1, color, kind, square));
  }
  return n;
}

void shuffle_positions(std::vector<TrainingPosition>& positions, uint64_t seed) {
  std::mt19937_64 rng(seed);
  // Position i - 1 swaps with one at or before it, then stays fixed.
  for (size_t i = positions.size(); i > 1; --i) {
    const size_t j = size_t(rng() % i);
    std::swap(positions[i - 1], positions[j]);
  }
}

uint64_t positions_fingerprint(const std::vector<TrainingPosition>& positions) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ positions.size();
  for (const TrainingPosition& t : positions) {
    uint64_t words[4];
    std::memcpy(words, &t, sizeof words);
    // Each word is mixed into the running value, so the order of the positions counts too.
    for (uint64_t w : words) h = (h ^ w) * 0xFF51AFD7ED558CCDull, h ^= h >> 32;
  }
  return h;
}

}  // namespace training
