// nnue/kernels_avx2.h: the network's two inner loops with AVX2, exactly as
// kernels_portable.h computes them.  Only for builds whose target has AVX2.
#pragma once

#ifdef __AVX2__

#include <immintrin.h>

#include <cstdint>

#include "nnue/architecture.h"

namespace nnue::avx2 {

constexpr int LANES = 16;                 // int16 values per register
constexpr int BLOCK = 8;                  // registers kept live while the rows are summed
static_assert(HIDDEN % (LANES * BLOCK) == 0);

// out = in + the rows of adds - the rows of subs (wrapping int16 additions, as portable).
inline void update(int16_t* out, const int16_t* in, const int16_t* const* adds, int add_count,
                   const int16_t* const* subs, int sub_count) {
  for (int base = 0; base < HIDDEN; base += LANES * BLOCK) {
    __m256i v[BLOCK];
    for (int k = 0; k < BLOCK; ++k)
      v[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + base + k * LANES));
    for (int a = 0; a < add_count; ++a)
      for (int k = 0; k < BLOCK; ++k)
        v[k] = _mm256_add_epi16(v[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(adds[a] + base + k * LANES)));
    for (int s = 0; s < sub_count; ++s)
      for (int k = 0; k < BLOCK; ++k)
        v[k] = _mm256_sub_epi16(v[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(subs[s] + base + k * LANES)));
    for (int k = 0; k < BLOCK; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(out + base + k * LANES), v[k]);
  }
}

// Clipped to [0, QA], a times its weight (|w| <= 127) fits an int16; multiplying that by a
// again in pairs (madd) gives int32 lanes of two terms each, at most 2 * 255 * 255 * 127.
// Each of the 8 lanes sums 2 * HIDDEN / 8 terms before the int64 total, within int32 for
// every hidden size up to 1024.
inline int64_t screlu_sum(const int16_t* us, const int16_t* them, const int16_t* out_weight) {
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(QA);
  __m256i sum = _mm256_setzero_si256();
  auto add_half = [&](const int16_t* acc, const int16_t* w) {
    for (int j = 0; j < HIDDEN; j += LANES) {
      const __m256i a = _mm256_min_epi16(
          _mm256_max_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(acc + j)), zero), top);
      const __m256i aw = _mm256_mullo_epi16(a, _mm256_load_si256(reinterpret_cast<const __m256i*>(w + j)));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(aw, a));
    }
  };
  add_half(us, out_weight);
  add_half(them, out_weight + HIDDEN);
  alignas(32) int32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
  int64_t total = 0;
  for (const int32_t lane : lanes) total += lane;
  return total;
}

}  // namespace nnue::avx2

#endif
