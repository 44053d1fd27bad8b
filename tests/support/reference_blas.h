/* SPDX-License-Identifier: MIT */
// Independent plain sequential references for the two routines, written from
// their definitions: one rounded multiply and one rounded add per term, from
// +0.0, in increasing index. Built with -ffp-contract=off and -frounding-math
// so that they follow the current MXCSR like the library does.
#ifndef ZELK_TEST_SUPPORT_REFERENCE_BLAS_H
#define ZELK_TEST_SUPPORT_REFERENCE_BLAS_H

#include <cstddef>

namespace zelk_test {

float reference_sdot(int n, const float *x, std::ptrdiff_t incx, const float *y, std::ptrdiff_t incy);

// C(i,j) := beta * sum_k A(i,k) B(k,j) + alpha * C(i,j), element by element in
// row-major order (so overlapping storage sees earlier results).
void reference_sgemm(int m, int n, int k, float alpha, const float *a, std::ptrdiff_t lda,
                     const float *b, std::ptrdiff_t ldb, float beta, float *c, std::ptrdiff_t ldc);

}  // namespace zelk_test

#endif
