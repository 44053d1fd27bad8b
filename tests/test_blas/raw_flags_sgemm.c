/* SPDX-License-Identifier: MIT */
/* The conversion to the enumeration types happens here, in C, because C
 * accepts any int value for an enumeration whose values all fit its
 * underlying type, while C++ leaves values beyond the enumeration's range
 * undefined. So tests can pass -1, INT_MIN or INT_MAX as a flag. */
#include "raw_flags_sgemm.h"

#include "zelk_test_cblas.h"

void sgemm_with_raw_flags(int order, int trans_a, int trans_b, int M, int N, int K, float alpha,
                          const float *A, int lda, const float *B, int ldb, float beta, float *C,
                          int ldc) {
  zelk_test_cblas_sgemm((enum CBLAS_ORDER)order, (enum CBLAS_TRANSPOSE)trans_a,
                        (enum CBLAS_TRANSPOSE)trans_b, M, N, K, alpha, A, lda, B, ldb, beta, C,
                        ldc);
}
