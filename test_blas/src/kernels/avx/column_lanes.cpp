// SPDX-License-Identifier: MIT
// Column lanes on AVX in 8-float ymm vectors. select_kernel()
// (sgemm_dispatch.cpp) gives it C of 8 columns and of 13 or more, and narrow
// C with too few rows for the row lanes, on a CPU with AVX but not AVX-512
// whose core does not split 256-bit operations (those take avx_xmm/).
//
// Register block 6 rows x 16 columns (two vectors per row): 12 accumulators,
// 2 vectors of B and the broadcast and product temporaries fill the 16 ymm
// registers. AVX alone suffices (avx/vectors.h): that keeps the CPUID check
// to what leaf 1 and XCR0 tell, and reaches CPUs with AVX but no AVX2.
//
// A C of 8 columns (or the last 1 to 8 of a row) is a panel of one vector,
// whose slices go 1024 deep: the block then reads 4 KiB runs of each row of
// A, which streams from memory, rather than 512 bytes. Full panels keep
// their 128, which measured faster for them.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "kernels/avx/vectors.h"
#include "kernels/column_lanes.h"

namespace zelk {
namespace {

struct AvxOps : AvxVectors {
  // Tuning.
  static constexpr int block_rows = 6, vectors = 2;
  static constexpr int block_rows_of(int) { return block_rows; }
  static constexpr int max_depth = 128, slice_kib = 16, max_tall = 224;
  // From 128 to 1024 deep at 1024 x 8 x 1024 on Zen 3
  // (docs/performance.md#avx-one-vector-depth).
  static constexpr int one_vector_depth = 1024;
  static constexpr bool prefetch_next_block = false;
};

}  // namespace

void avx_column_kernel(const SgemmArgs &args) { column_lanes::sgemm<AvxOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
