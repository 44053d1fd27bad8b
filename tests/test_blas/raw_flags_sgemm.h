/* SPDX-License-Identifier: MIT */
// zelk_test_cblas_sgemm with Order, TransA and TransB given as plain ints.
#ifndef ZELK_TESTS_TEST_BLAS_RAW_FLAGS_SGEMM_H
#define ZELK_TESTS_TEST_BLAS_RAW_FLAGS_SGEMM_H

#ifdef __cplusplus
extern "C" {
#endif

void sgemm_with_raw_flags(int order, int trans_a, int trans_b, int M, int N, int K, float alpha,
                          const float *A, int lda, const float *B, int ldb, float beta, float *C,
                          int ldc);

#ifdef __cplusplus
}
#endif

#endif
