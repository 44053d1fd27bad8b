/* SPDX-License-Identifier: MIT */
// The 8-float vector operations of the AVX kernels, column and row lanes
// alike: AVX instructions only (no AVX2), so that any CPU whose OS saves the
// ymm registers runs them. Include it only inside a target region for "avx"
// (target_region.h); everything here has internal linkage.
#ifndef ZELK_TEST_BLAS_KERNELS_AVX_VECTORS_H
#define ZELK_TEST_BLAS_KERNELS_AVX_VECTORS_H

#include <immintrin.h>

#include "kernels/partial_vectors.h"

namespace zelk {
namespace {

struct AvxVectors {
  using Vec = __m256;
  static constexpr int width = 8;

  static Vec zero() { return _mm256_setzero_ps(); }
  static Vec broadcast(float x) { return _mm256_set1_ps(x); }
  static Vec load(const float *p) { return _mm256_loadu_ps(p); }
  static void store(float *p, Vec v) { _mm256_storeu_ps(p, v); }
  // Tails as two 4-float halves, with ordinary loads and stores of exactly
  // the real elements (partial_vectors.h), not vmaskmovps: emulators read
  // its masked-off lanes.
  static Vec load_first(const float *p, int n) {
    if (n > 4) return halves(_mm_loadu_ps(p), zelk::load_first(p + 4, n - 4));
    return halves(zelk::load_first(p, n), _mm_set1_ps(p[n - 1]));
  }
  static void store_first(float *p, Vec v, int n) {
    const __m128 low = _mm256_castps256_ps128(v);
    if (n > 4) {
      _mm_storeu_ps(p, low);
      zelk::store_first(p + 4, _mm256_extractf128_ps(v, 1), n - 4);
    } else {
      zelk::store_first(p, low, n);
    }
  }
  static Vec mul(Vec x, Vec y) { return _mm256_mul_ps(x, y); }
  static Vec add(Vec x, Vec y) { return _mm256_add_ps(x, y); }

  // Four floats in the low 128-bit lane, four in the high one.
  static Vec halves(__m128 low, __m128 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
  }
};

}  // namespace
}  // namespace zelk

#endif
