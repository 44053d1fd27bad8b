// SPDX-License-Identifier: MIT
// Row lanes on AVX in 4-float xmm vectors: 4 rows per vector, 4 x 4
// transposes of A (sse2/row_ops.h), VEX-encoded. select_kernel()
// (sgemm_dispatch.cpp) gives it C of 1, 2, 5 and 6 columns with rows enough
// to fill its lanes, where the core splits 256-bit operations into two
// 128-bit ones (kSplitsWideVectors: Zen 1 and Zen+); there 8 x 8 transposes
// and 8-lane broadcasts cost more per element than these.
//
// Up to 12 columns per pass: 12 sums, a transposed vector and a broadcast
// within the 16 registers; with 6 columns or fewer a pass takes two blocks
// of rows (8 or 12 sums), for more independent chains and one broadcast per
// two multiplies. Groups of 24 rows, so that passes of 1, 2 and 3 blocks
// divide them. A step transposes four blocks of k, 16 values: a whole 64-byte
// line of each row, read together. At M = K = 1024 the rows are 4 KiB apart
// and share one set of the 8-way L1, so a line read in quarters a step apart
// would be evicted in between.
//
// One column forms its products first (row_lanes.h) over three blocks, 12
// rows, staggered by a cache line of k each where rows are 2 KiB apart.
// Three keep three chains of adds, which nearly covers their latency, with
// fewer rows streaming from memory at once than four.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "kernels/sse2/vectors.h"
#include "kernels/row_lanes.h"
#include "kernels/sse2/row_ops.h"

namespace zelk {
namespace {

struct AvxXmmRowOps : Sse2RowOperations<AvxXmmRowOps> {
  // Tuning.
  static constexpr int columns = 12, group_blocks = 6;
  // From 2, 3 and 4 blocks for one column on Zen 1
  // (docs/performance.md#avx-xmm-row-blocks).
  static constexpr int blocks(int cols) { return cols < 2 ? 3 : cols <= 6 ? 2 : 1; }
  static constexpr int transposes_per_step = 4;
  static constexpr bool skewed_halves = false;
  // C a column at a time: measured only with AVX-512.
  static constexpr bool transposed_finish(int) { return false; }
  static constexpr auto one_column = row_lanes::OneColumn::products_first;
  // Blocks of 4 rows, as on SSE2: one line of lag leaves room in an L1 set
  // for the next lines of their rows (Zen 1; docs/performance.md#four-row-lag).
  static constexpr int lag_lines = 1;
};

}  // namespace

void avx_xmm_row_kernel(const SgemmArgs &args) {
  row_lanes::sgemm<AvxXmmRowOps>(args);
}

}  // namespace zelk

ZELK_TARGET_END
