/* SPDX-License-Identifier: MIT */
/* Printers for running code: each call writes one piece of text to the C
 * library's stdout stream, as it is at the moment of the call, with one stream
 * operation and no flush.
 *
 *   printI64   fprintf "%ld"         signed decimal: -9223372036854775808
 *   printU64   fprintf "%lu"         unsigned decimal: 18446744073709551615
 *   printF32   fprintf "%g"          the value widened to double: 0.1, 1e-05
 *   printF64   fprintf "%lg"         same text as "%g": 3.14159, -0, -nan
 *   printOpen  fwrite "( "           two bytes, no NUL
 *   printClose fwrite " )"
 *   printComma fwrite ", "
 *   printNewline  fputc 10           the only piece holding a line break
 *
 * So printOpen, printI64(1), printComma, printI64(2), printClose,
 * printNewline writes "( 1, 2 )\n". The text leaves the process when stdout
 * is next flushed (full buffer, line end on a terminal, fflush, normal exit).
 * Write errors are left in the stream's error indicator, untested. Any thread
 * may print at any time: each piece is written whole, but a sequence of calls
 * is not atomic.
 */
#ifndef ZELK_C_RUNNER_UTILS_H
#define ZELK_C_RUNNER_UTILS_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZELK_C_RUNNER_UTILS_API __attribute__((visibility("default")))
#else
#define ZELK_C_RUNNER_UTILS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

ZELK_C_RUNNER_UTILS_API void printI64(int64_t value);
ZELK_C_RUNNER_UTILS_API void printU64(uint64_t value);
ZELK_C_RUNNER_UTILS_API void printF32(float value);
ZELK_C_RUNNER_UTILS_API void printF64(double value);
ZELK_C_RUNNER_UTILS_API void printOpen(void);
ZELK_C_RUNNER_UTILS_API void printClose(void);
ZELK_C_RUNNER_UTILS_API void printComma(void);
ZELK_C_RUNNER_UTILS_API void printNewline(void);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_C_RUNNER_UTILS_H */
