// SPDX-License-Identifier: MIT
// One column over rows of A a multiple of 2 KiB apart, for
// avx512_row_kernel (row_lanes.cpp): staggered_column (row_lanes.h) on
// AVX-512F, in a file of its own (row_ops.h says why).
#include <immintrin.h>

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx512f")

#include "kernels/avx512/vectors.h"
#include "kernels/row_lanes.h"
#include "kernels/avx512/row_ops.h"

namespace zelk {

int avx512_staggered_column(const SgemmArgs &args) {
  return row_lanes::staggered_column<Avx512RowOps>(args);
}

}  // namespace zelk

ZELK_TARGET_END
