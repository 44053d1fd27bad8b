/* SPDX-License-Identifier: MIT */
// The 4-float vector operations of the SSE2 kernels, column and row lanes
// alike, and of the AVX kernels in 4-float vectors (avx_xmm/column_lanes.cpp,
// avx_xmm/row_lanes.cpp), which compile the same code VEX-encoded. Include
// it only inside a target region for "sse2" or "avx" (target_region.h);
// everything here has internal linkage.
#ifndef ZELK_TEST_BLAS_KERNELS_SSE2_VECTORS_H
#define ZELK_TEST_BLAS_KERNELS_SSE2_VECTORS_H

#include <emmintrin.h>

#include "kernels/partial_vectors.h"

namespace zelk {
namespace {

struct Sse2Vectors {
  using Vec = __m128;
  static constexpr int width = 4;

  static Vec zero() { return _mm_setzero_ps(); }
  static Vec broadcast(float x) { return _mm_set1_ps(x); }
  static Vec load(const float *p) { return _mm_loadu_ps(p); }
  static void store(float *p, Vec v) { _mm_storeu_ps(p, v); }
  static Vec load_first(const float *p, int n) { return zelk::load_first(p, n); }
  static void store_first(float *p, Vec v, int n) { zelk::store_first(p, v, n); }
  static Vec mul(Vec x, Vec y) { return _mm_mul_ps(x, y); }
  static Vec add(Vec x, Vec y) { return _mm_add_ps(x, y); }
};

}  // namespace
}  // namespace zelk

#endif
