/* SPDX-License-Identifier: MIT */
// The row-lane operations on 4-float vectors, 4 x 4 transposes of A, shared
// by sse2/row_lanes.cpp and avx_xmm/row_lanes.cpp (the same code
// VEX-encoded), whose Ops derive from them, name themselves as the argument
// (the 4 x 4 transposes are then the Ops's own) and add their tuning.
// Include it inside the target region, after sse2/vectors.h and
// row_lanes.h. Internal linkage.
#ifndef ZELK_TEST_BLAS_KERNELS_SSE2_ROW_OPS_H
#define ZELK_TEST_BLAS_KERNELS_SSE2_ROW_OPS_H

#include <emmintrin.h>

#include <cstddef>

namespace zelk {
namespace {

template <class Ops>
struct Sse2RowOperations : Sse2Vectors {
  static Vec unpack_lo(Vec x, Vec y) { return _mm_unpacklo_ps(x, y); }
  static Vec unpack_hi(Vec x, Vec y) { return _mm_unpackhi_ps(x, y); }
  static Vec low_halves(Vec x, Vec y) { return _mm_movelh_ps(x, y); }
  static Vec high_halves(Vec x, Vec y) { return _mm_movehl_ps(y, x); }

  static void transpose(const float *const *rows, int k, Vec *t) {
    t[0] = load(rows[0] + k);
    t[1] = load(rows[1] + k);
    t[2] = load(rows[2] + k);
    t[3] = load(rows[3] + k);
    row_lanes::transpose_lanes_4x4<Ops>(t[0], t[1], t[2], t[3]);
  }

  // For one column, the products first: t[e] = A(rows, k+e) * x[e], row g
  // of the block at first + offset[g].
  static constexpr int product_steps = 4;
  static void transpose_products(const float *first, const std::ptrdiff_t *offset, const float *x,
                                 Vec *t) {
    const Vec xk = load(x);
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) t[g] = mul(load(first + offset[g]), xk);
    row_lanes::transpose_lanes_4x4<Ops>(t[0], t[1], t[2], t[3]);
  }
};

}  // namespace
}  // namespace zelk

#endif
