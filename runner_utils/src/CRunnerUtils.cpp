// SPDX-License-Identifier: MIT
// Entry points of libzelk_c_runner_utils.
//
// Each printer is one stream call on whatever stdout names right now, never a
// cached copy, so a caller that reassigns stdout redirects every later call.
// One call per piece is also what keeps pieces whole across threads: the C
// library holds the stream's lock for the length of each call. Nothing is
// flushed and no result is looked at; the caller owns the stream.
#include "zelk_c_runner_utils.h"

#include <cstdio>

extern "C" void printI64(int64_t value) { std::fprintf(stdout, "%ld", value); }

extern "C" void printU64(uint64_t value) { std::fprintf(stdout, "%lu", value); }

// The widening is exact, signs of zeros and NaNs included, so this prints the
// float's own value.
extern "C" void printF32(float value) { std::fprintf(stdout, "%g", static_cast<double>(value)); }

extern "C" void printF64(double value) { std::fprintf(stdout, "%lg", value); }

// Punctuation is a fixed two bytes: fwrite, so it never goes through a format.
extern "C" void printOpen() { std::fwrite("( ", 1, 2, stdout); }

extern "C" void printClose() { std::fwrite(" )", 1, 2, stdout); }

extern "C" void printComma() { std::fwrite(", ", 1, 2, stdout); }

extern "C" void printNewline() { std::fputc(10, stdout); }
