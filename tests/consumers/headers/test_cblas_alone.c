/* SPDX-License-Identifier: MIT */
/* The BLAS header on its own: it must bring everything its declarations
 * need (the CBLAS enumerations included) and compile without a warning. */
#include <zelk_test_cblas.h>

float call_sdot(const float *x, const float *y) { return zelk_test_cblas_sdot(3, x, 1, y, -1); }

void call_sgemm(const float *a, const float *b, float *c) {
  zelk_test_cblas_sgemm(CblasColMajor, CblasTrans, CblasConjTrans, 1, 1, 1, 2.0f, a, 1, b, 1,
                        3.0f, c, 1);
}
