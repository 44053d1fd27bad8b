// SPDX-License-Identifier: MIT
// Row lanes on AVX-512F: 16 rows per vector, 16 x 16 transposes of A.
// select_kernel() (sgemm_dispatch.cpp) gives it C of 1 to 15 and 17 to 24
// columns with rows enough to fill its lanes, on every CPU whose OS saves
// the AVX-512 registers.
//
// A transpose loads each row's two 8-float halves, row r beside row r+4 in
// the two 256-bit halves of a vector (for rows 8-15 likewise), so the load
// does the first step; a 4 x 4 transpose inside each 128-bit lane follows,
// then one two-source permute of 128-bit lanes puts the rows in order: 48
// shuffles for 256 elements, fewer shuffles and inserts than a transpose of
// whole-row loads or of 128-bit inserts takes. That count sets the pace:
// ports 0 and 5 bound the kernel, and there shuffles and inserts compete
// with the multiplies and adds (AVX-512 Xeon;
// docs/performance.md#avx512-row-transpose).
//
// Up to 12 columns per pass: 12 sums, a broadcast and a transposed vector
// within the 32 zmm registers (24 columns measured slower). With 3 columns
// or fewer a pass takes two blocks of rows, for more independent chains of
// adds.
//
// One column, where every row starts on a cache line, forms its
// products first, a line of each row times B's column, and transposes them
// (products_first_on_lines): each line of A read at once, no broadcasts.
// Elsewhere it takes its transposed halves straight from registers
// (half_transpose, row_lanes.h), faster than through the stack where A is
// in cache and level where it streams from memory.
//
// Rows a multiple of 2 KiB apart share L1 sets (12 ways on Zen 5, 8 on
// earlier cores), and rows read at one k evict each other's lines: there one
// column goes by staggered_column() (one_column.cpp) and, at 4 KiB
// multiples, passes take one block with its halves of rows a step of k apart
// (skewed_halves), from a line boundary where rows start inside a line
// (offset_rows.cpp).
#include <cstdint>

#include "kernels/avx512/row_kernel_opening.h"

namespace zelk {

namespace {

// Rows a multiple of 4 KiB apart that start inside a line, as malloc gives
// large blocks (16 bytes in): offset_rows.cpp.
bool rows_start_inside_lines(const SgemmArgs &a) {
  return rows_share_one_l1_set(a.lda) && reinterpret_cast<std::uintptr_t>(a.A) % 64 != 0;
}

void by_passes(const SgemmArgs &args) {
  if (rows_start_inside_lines(args)) return avx512_offset_rows(args);
  row_lanes::sgemm<Avx512RowOps>(args);
}

// The rows after the last whole block of 16 that go to the column lanes (0:
// none). A padded block does N vector multiply-adds per k, and its
// transposes, however few of its rows are real; the column lanes' blocks do
// one per row and vector of 16 columns, in shorter chains and with a set-up
// of their own. So the rest goes there where that is at most half as many:
// 96 + 1 to 7 rows of 2 to 24 columns at K = 16, 100 and 1000 took 0.93 to
// 1.0 of the time with those rows padded, where more than half, up to 1.06
// (Zen 5; docs/performance.md#avx512-row-rest).
int rest_for_column_lanes(const SgemmArgs &a) {
  constexpr int width = Avx512RowOps::width;
  const int rest = a.M % width;
  const int vectors = (a.N - 1) / width + 1;
  return a.M > width && 2 * rest * vectors <= a.N ? rest : 0;
}

void by_row_lanes(const SgemmArgs &args, bool streamed) {
  int done = 0;
  if (row_lanes::takes_staggered_column<Avx512RowOps>(args))
    done = avx512_staggered_column(args, streamed);
  else if (row_lanes::takes_column_on_lines<Avx512RowOps>(args))
    done = avx512_column_on_lines(args);
  if (done < args.M) by_passes(row_lanes::rows_after(args, done));
}

void row_kernel(const SgemmArgs &args, bool streamed) {
  const int rest = rest_for_column_lanes(args);
  SgemmArgs rows = args;
  rows.M -= rest;
  by_row_lanes(rows, streamed);
  if (rest > 0) avx512_column_kernel(row_lanes::rows_after(args, rows.M));
}

}  // namespace

void avx512_row_kernel(const SgemmArgs &args) {
  row_kernel(args, a_streams_from_memory(args.M, args.lda));
}

void avx512_streamed_row_kernel(const SgemmArgs &args) { row_kernel(args, true); }

}  // namespace zelk

ZELK_TARGET_END
