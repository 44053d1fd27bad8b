/* SPDX-License-Identifier: MIT */
/* Deterministic test replacements for cblas_sdot and cblas_sgemm.
 *
 * Every result is exactly that of plain sequential single-precision
 * arithmetic: each product rounded before it is added, sums formed one term at
 * a time in increasing index from +0.0, never fused, reassociated or widened.
 * The routines run in the caller's floating-point environment and change none
 * of it.
 *
 * Differences from CBLAS that a CBLAS user must know:
 *   - zelk_test_cblas_sgemm computes  C := beta*(A*B) + alpha*C :
 *     alpha scales the old C and beta scales the product (exchanged roles);
 *   - Order, TransA and TransB are never read: A, B and C are always
 *     row-major and untransposed;
 *   - a negative stride steps downward from the pointer, which stays element
 *     0 (reference BLAS starts a negative-stride vector at its far end).
 */
#ifndef ZELK_TEST_CBLAS_H
#define ZELK_TEST_CBLAS_H

/* Take the CBLAS enumerations from a cblas.h included earlier (netlib,
 * OpenBLAS and BLIS all guard theirs with CBLAS_H), or declare them here with
 * the CBLAS names and values. */
#if !defined(CBLAS_H) && !defined(ZELK_CBLAS_ENUMS_DECLARED)
#define ZELK_CBLAS_ENUMS_DECLARED 1
typedef enum CBLAS_ORDER { CblasRowMajor = 101, CblasColMajor = 102 } CBLAS_ORDER;
typedef enum CBLAS_TRANSPOSE {
  CblasNoTrans = 111,
  CblasTrans = 112,
  CblasConjTrans = 113
} CBLAS_TRANSPOSE;
#endif

#if defined(__GNUC__)
#define ZELK_TEST_CBLAS_API __attribute__((visibility("default")))
#else
#define ZELK_TEST_CBLAS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sum of X(i)*Y(i) for i = 0 .. N-1, where X(i) is at X + i*incX for any sign
 * of incX (likewise Y). N <= 0 gives +0.0 and reads nothing. */
ZELK_TEST_CBLAS_API float zelk_test_cblas_sdot(const int N, const float *X, const int incX,
                                               const float *Y, const int incY);

/* For each C(i,j) in row-major order:
 *   C(i,j) := beta * sum_k A(i,k)*B(k,j) + alpha * C(i,j)
 * with A(i,k) at A + i*lda + k, B(k,j) at B + k*ldb + j, C(i,j) at
 * C + i*ldc + j. Order, TransA and TransB are ignored. M <= 0 or N <= 0 does
 * nothing; K <= 0 makes the sum +0.0. */
ZELK_TEST_CBLAS_API void zelk_test_cblas_sgemm(const enum CBLAS_ORDER Order,
                                               const enum CBLAS_TRANSPOSE TransA,
                                               const enum CBLAS_TRANSPOSE TransB, const int M,
                                               const int N, const int K, const float alpha,
                                               const float *A, const int lda, const float *B,
                                               const int ldb, const float beta, float *C,
                                               const int ldc);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_TEST_CBLAS_H */
