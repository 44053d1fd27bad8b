// SPDX-License-Identifier: MIT
// One column, for avx512_row_kernel (row_lanes.cpp): staggered_column over
// rows of A that crowd L1 sets and column_on_lines over rows on cache
// lines (row_lanes.h) on AVX-512F, in a file of their own (row_ops.h says
// why).
#include "kernels/avx512/row_kernel_opening.h"

namespace zelk {

namespace {

// Where A streams from memory, two blocks at a time: 32 row streams in
// flight instead of 16 keep more of memory's latency covered (Zen 5;
// docs/performance.md#avx512-row-stagger).
struct Avx512StreamedColumnOps : Avx512RowOps {
  static constexpr int stagger_blocks = 2;
};

}  // namespace

int avx512_staggered_column(const SgemmArgs &args, bool streamed) {
  if (streamed && row_lanes::takes_staggered_column<Avx512StreamedColumnOps>(args))
    return row_lanes::staggered_column<Avx512StreamedColumnOps>(args);
  return row_lanes::staggered_column<Avx512RowOps>(args);
}

int avx512_column_on_lines(const SgemmArgs &args) {
  return row_lanes::column_on_lines<Avx512RowOps>(args);
}

}  // namespace zelk

ZELK_TARGET_END
