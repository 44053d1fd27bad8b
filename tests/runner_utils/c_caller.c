/* SPDX-License-Identifier: MIT */
/* A C99 caller: builds the public header as C with every warning an error,
 * and passes a float through printF32's prototype as a float. */
#include "zelk_c_runner_utils.h"

void zelk_test_print_row_from_c(void);

void zelk_test_print_row_from_c(void) {
  printOpen();
  printF32(0.1f);
  printComma();
  printI64(-1);
  printComma();
  printU64(UINT64_MAX);
  printComma();
  printF64(-2.5);
  printClose();
  printNewline();
}
