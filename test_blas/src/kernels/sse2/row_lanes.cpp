// SPDX-License-Identifier: MIT
// Row lanes on SSE2: 4 rows per vector, 4 x 4 transposes of A
// (sse2/row_ops.h). select_kernel() (sgemm_dispatch.cpp) gives it C of 1 to
// 3 columns with rows enough to fill its lanes, where the CPU has no AVX or
// the product is too small to be worth the CPUID check.
//
// Up to 8 columns per pass: 8 sums, the 4 transposed vectors and a broadcast
// fit the 16 xmm registers. With 3 columns or fewer a pass takes two blocks
// of rows, so that at least 4 chains of adds hide the add latency; one
// column takes four, its products formed before the transposes.
#include <emmintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("sse2")

#include "kernels/sse2/vectors.h"
#include "kernels/row_lanes.h"
#include "kernels/sse2/row_ops.h"

namespace zelk {
namespace {

struct Sse2RowOps : Sse2RowOperations<Sse2RowOps> {
  // Tuning.
  static constexpr int columns = 8, group_blocks = 4;
  static constexpr int blocks(int cols) { return cols < 2 ? 4 : cols < 4 ? 2 : 1; }
  static constexpr int transposes_per_step = 1;
  static constexpr bool skewed_halves = false;
  // C a column at a time: measured only with AVX-512.
  static constexpr bool transposed_finish(int) { return false; }
  static constexpr auto one_column = row_lanes::OneColumn::products_first;
  // A block of 4 rows leaves room in an L1 set for the next lines of its
  // rows: one line of lag suffices. More measured no faster on Zen 1
  // (docs/performance.md#four-row-lag).
  static constexpr int lag_lines = 1;
};

}  // namespace

void sse2_row_kernel(const SgemmArgs &args) {
  row_lanes::sgemm<Sse2RowOps>(args);
}

}  // namespace zelk

ZELK_TARGET_END
