// SPDX-License-Identifier: MIT
// The AVX-512 row lanes over rows a multiple of 4 KiB apart that start
// inside a cache line, for avx512_row_kernel (row_lanes.cpp): the passes
// there take the values of k up to the next line boundary first
// (from_line_boundary, transposed_blocks in row_lanes.h). In a file of its
// own, so that it leaves alone how the passes of row_lanes.cpp compile: in
// one file with them, the same code slows N = 2 and 12 where rows start on
// a line (GCC 12, Zen 5; docs/performance.md#avx512-row-files).
#include "kernels/avx512/row_kernel_opening.h"

namespace zelk {
namespace {

struct Avx512OffsetRowOps : Avx512RowOps {
  // Passes of 3 to 11 columns: those of 2 and 12 with it ran up to 18 %
  // slower at some offsets (0.25, 0.5 or 0.75 lines in), faster at none
  // beyond the noise (GCC 12, Zen 5; docs/performance.md#avx512-row-offset).
  static constexpr bool from_line_boundary(int cols) { return cols > 2 && cols < 12; }
};

}  // namespace

void avx512_offset_rows(const SgemmArgs &args) { row_lanes::sgemm<Avx512OffsetRowOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
