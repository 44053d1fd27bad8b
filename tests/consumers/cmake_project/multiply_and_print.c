/* SPDX-License-Identifier: MIT */
/* Multiplies two small matrices and prints the result, the way a caller of
 * both libraries does. The output is compared byte for byte with
 * expected_output.txt, so every value here is chosen to expose a wrong
 * binding: exchanged scalars, a swapped M and N, a reordered sum. */
#include <stdint.h>

#include <zelk_c_runner_utils.h>
#include <zelk_test_cblas.h>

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
  /* 2x2 times 2x3. alpha = 10 scales the old C and beta = 1 the product:
   * the usual CBLAS roles would give different numbers. */
  const float a[] = {1, 2, 3, 4};
  const float b[] = {5, 6, 7, 8, 9, 10};
  float c[] = {1, 2, 3, 4, 5, 6};
  /* 1e8 + 1 rounds back to 1e8: only the sequential sum gives 1. */
  const float x[] = {1e8f, 1, -1e8f, 1};
  const float ones[] = {1, 1, 1, 1};
  int i;

  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 2, 3, 2, 10.0f, a, 2, b, 3,
                        1.0f, c, 3);
  for (i = 0; i < 2; ++i) print_row(c + 3 * i, 3);

  printOpen();
  printF32(zelk_test_cblas_sdot(4, x, 1, ones, 1));
  printComma();
  printF64(3.14159265358979);
  printComma();
  printI64(INT64_MIN);
  printComma();
  printU64(UINT64_MAX);
  printClose();
  printNewline();
  /* No flush: normal exit hands the buffered text on. */
  return 0;
}
