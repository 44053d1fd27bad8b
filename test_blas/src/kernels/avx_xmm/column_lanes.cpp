// SPDX-License-Identifier: MIT
// Column lanes on AVX in 4-float xmm vectors, VEX-encoded (sse2/vectors.h).
// select_kernel() (sgemm_dispatch.cpp) gives it every C but the narrow ones
// that avx_xmm/row_lanes.cpp takes, where the core splits 256-bit operations
// into two 128-bit ones (kSplitsWideVectors: Zen 1 and Zen+).
//
// Register block 4 rows x 12 columns (three vectors per row). Between 4 and
// 12 columns, an 8-lane vector per row leaves lanes empty or a second vector
// half full; 4-lane vectors waste at most three lanes of twelve, and on such
// a core they lose nothing in speed: the block alone runs a little faster
// than the 8-float kernel's 6 x 16. 12 accumulators, 3 vectors of B and a
// broadcast fit the 16 registers; with fewer columns the block keeps 4 rows,
// which measured faster than 6.
//
// A streams from memory here (4 MiB at M = K = 1024), and two tunings serve
// that: each block prefetches the rows of the next one (prefetch_next_block),
// and slices are up to 1024 deep, so that a block reads 4 KiB of each row at
// a time, not 512 bytes. The packed slice is then 48 KiB, and groups of 96
// rows rather than 224 keep the stack within the 60 KiB bound
// (docs/performance.md#stack).
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "kernels/sse2/vectors.h"
#include "kernels/column_lanes.h"

namespace zelk {
namespace {

struct AvxXmmOps : Sse2Vectors {
  // Tuning.
  static constexpr int block_rows = 4, vectors = 3;
  static constexpr int block_rows_of(int) { return block_rows; }
  // Depth from 128, 512 and 1024 at N = 4 to 12 on Zen 1; 96 rows about as
  // fast as 224 there (docs/performance.md#avx-xmm-column-depth).
  static constexpr int max_depth = 1024, slice_kib = 48, max_tall = 96;
  static constexpr int one_vector_depth = 1024;
  static constexpr bool prefetch_next_block = true;
};

}  // namespace

void avx_xmm_column_kernel(const SgemmArgs &args) { column_lanes::sgemm<AvxXmmOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
