// SPDX-License-Identifier: MIT
#include "reference_blas.h"

namespace zelk_test {

// Computes a dot product and a matrix update one term at a time, keeping each product and sum in
// its own statement so that each is rounded separately. Indexing starts at the given pointer, so
// with a negative stride that pointer is the highest element.
float reference_sdot(int n, const float *x, std::ptrdiff_t incx, const float *y, std::ptrdiff_t incy) {
  float sum = 0.0f;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const float product = x[i * incx] * y[i * incy];
    sum = sum + product;
  }
  return sum;
}

void reference_sgemm(int m, int n, int k, float alpha, const float *a, std::ptrdiff_t lda,
                     const float *b, std::ptrdiff_t ldb, float beta, float *c, std::ptrdiff_t ldc) {
  for (std::ptrdiff_t i = 0; i < m; ++i) {
    for (std::ptrdiff_t j = 0; j < n; ++j) {
      const float old = c[i * ldc + j];
      float s = 0.0f;
      for (std::ptrdiff_t p = 0; p < k; ++p) {
        const float product = a[i * lda + p] * b[p * ldb + j];
        s = s + product;
      }
      const float scaled_sum = beta * s;
      // Multiplied even when alpha is 0, so a NaN or infinity in C still yields NaN.
      const float scaled_old = alpha * old;
      c[i * ldc + j] = scaled_sum + scaled_old;
    }
  }
}

}  // namespace zelk_test
