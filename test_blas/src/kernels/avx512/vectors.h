/* SPDX-License-Identifier: MIT */
// The 16-float vector operations of the AVX-512 kernels, column and row
// lanes alike. Include it only inside a target region for "avx512f"
// (target_region.h); everything here has internal linkage.
#ifndef ZELK_TEST_BLAS_KERNELS_AVX512_VECTORS_H
#define ZELK_TEST_BLAS_KERNELS_AVX512_VECTORS_H

#include <immintrin.h>

namespace zelk {
namespace {

struct Avx512Vectors {
  using Vec = __m512;
  static constexpr int width = 16;

  static Vec zero() { return _mm512_setzero_ps(); }
  static Vec broadcast(float x) { return _mm512_set1_ps(x); }
  static Vec load(const float *p) { return _mm512_loadu_ps(p); }
  static void store(float *p, Vec v) { _mm512_storeu_ps(p, v); }
  // Masked-off lanes of an AVX-512 load are never accessed (no fault, on
  // real CPUs and in emulators that offer AVX-512); they take p[n-1].
  static Vec load_first(const float *p, int n) {
    return _mm512_mask_loadu_ps(_mm512_set1_ps(p[n - 1]), first_lanes(n), p);
  }
  static void store_first(float *p, Vec v, int n) { _mm512_mask_storeu_ps(p, first_lanes(n), v); }
  static Vec mul(Vec x, Vec y) { return _mm512_mul_ps(x, y); }
  static Vec add(Vec x, Vec y) { return _mm512_add_ps(x, y); }

  static __mmask16 first_lanes(int n) { return static_cast<__mmask16>((1u << n) - 1); }
};

}  // namespace
}  // namespace zelk

#endif
