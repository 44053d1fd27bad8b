// SPDX-License-Identifier: MIT
// C finished by whole rows transposed in registers, for the passes of
// avx512_row_kernel (row_lanes.cpp): transposed_finish_c (row_lanes.h) on
// AVX-512F, in a file of its own (row_ops.h says why).
#include "kernels/avx512/row_kernel_opening.h"

namespace zelk {

void avx512_transposed_finish(const SgemmArgs &a, const __m512 *sums, int blocks, int cols,
                              int real, int i0, int j0) {
  row_lanes::transposed_finish_c<Avx512RowOps>(a, sums, blocks, cols, real, i0, j0);
}

}  // namespace zelk

ZELK_TARGET_END
