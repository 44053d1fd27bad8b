// SPDX-License-Identifier: MIT
// One column over rows of A a multiple of 2 KiB apart, for
// avx512_row_kernel (row_lanes.cpp): staggered_column (row_lanes.h) on
// AVX-512F, in a file of its own (row_ops.h says why).
#include "kernels/avx512/row_kernel_opening.h"

namespace zelk {

int avx512_staggered_column(const SgemmArgs &args) {
  return row_lanes::staggered_column<Avx512RowOps>(args);
}

}  // namespace zelk

ZELK_TARGET_END
