// SPDX-License-Identifier: MIT
// Entry points of libzelk_test_cblas: sdot here, sgemm handed to the kernel
// that choose_kernel() picks for the call (sgemm_dispatch.cpp; the kernels
// are in kernels/, docs/kernels.md says how they work).
//
// This library calls no function outside itself (it links against nothing),
// keeps no state and allocates nothing.
#include "zelk_test_cblas.h"

#include <emmintrin.h>

#include <cstddef>

#include "sgemm_dispatch.h"
#include "sgemm_kernel.h"

extern "C" float zelk_test_cblas_sdot(const int N, const float *X, const int incX, const float *Y,
                                      const int incY) {
  // The sum starts at +0.0, not at the first product: a first product of -0.0
  // must leave +0.0.
  float sum = 0.0f;
  int i = 0;
  if (incX == 1 && incY == 1) {
    // Four products at once, then added one at a time in index order: the
    // same roundings in the same order as the loop below. The sum is one
    // dependent chain of adds, so this is as fast as a dot product that keeps
    // its bits can be; wider vectors would only speed up the multiplies.
    for (; N - i >= 4; i += 4) {
      const __m128 p = _mm_mul_ps(_mm_loadu_ps(X + i), _mm_loadu_ps(Y + i));
      sum += _mm_cvtss_f32(p);
      sum += _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
      sum += _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
      sum += _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
    }
  }
  // Offsets are formed at pointer width: i * incX may exceed 32 bits.
  for (; i < N; ++i) sum += X[i * std::ptrdiff_t{incX}] * Y[i * std::ptrdiff_t{incY}];
  return sum;
}

extern "C" void zelk_test_cblas_sgemm(const enum CBLAS_ORDER, const enum CBLAS_TRANSPOSE,
                                      const enum CBLAS_TRANSPOSE, const int M, const int N,
                                      const int K, const float alpha, const float *A,
                                      const int lda, const float *B, const int ldb,
                                      const float beta, float *C, const int ldc) {
  // Order and transposes are never read: the matrices are always row-major.
  if (M <= 0 || N <= 0) return;
  const zelk::SgemmArgs args{M, N, K, alpha, A, lda, B, ldb, beta, C, ldc};
  zelk::choose_kernel(args)(args);
}
