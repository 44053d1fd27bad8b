/* SPDX-License-Identifier: MIT */
/* Multiplies two small matrices with the test sgemm and prints the product
 * row by row with the printers: "( 1.375, 3.3 )" and so on. */
#include <stdio.h>

#include "zelk_c_runner_utils.h"
#include "zelk_test_cblas.h"

enum { M = 2, K = 3, N = 2 };

static void print_row(const float *row, int n) {
  int j;
  printOpen();
  for (j = 0; j < n; ++j) {
    if (j > 0) printComma();
    printF32(row[j]);
  }
  printClose();
  printNewline();
}

int main(void) {
  const float a[M * K] = {1, 2, 3,
                          4, 5, 6};
  const float b[K * N] = {0.5f, -1,
                          0.25f, 2,
                          0.125f, 0.1f};
  /* The product is added to C scaled by alpha: start from zeros. */
  float c[M * N] = {0};
  int i;

  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, M, N, K, 1.0f, a, K, b, N,
                        1.0f, c, N);
  for (i = 0; i < M; ++i) print_row(c + i * N, N);
  /* The printers leave their text in stdout's buffer; exit flushes it. */
  return 0;
}
