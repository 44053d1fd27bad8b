/* SPDX-License-Identifier: MIT */
/* The printers' header on its own: it must bring the integer types of its
 * declarations and compile without a warning. */
#include <zelk_c_runner_utils.h>

void print_all(void) {
  printOpen();
  printI64(INT64_MIN);
  printComma();
  printU64(UINT64_MAX);
  printComma();
  printF32(0.5f);
  printComma();
  printF64(0.25);
  printClose();
  printNewline();
}
