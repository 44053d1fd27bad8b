// SPDX-License-Identifier: MIT
// Column lanes on SSE2, the baseline every x86-64 CPU has. select_kernel()
// (sgemm_dispatch.cpp) gives it C of 4 or more columns, and narrow C with
// too few rows for the row lanes, where the CPU has no AVX or the product is
// too small to be worth the CPUID check.
//
// Register block 2 rows x 24 columns (six 4-lane vectors per row): 12
// accumulators, a broadcast and a product fill the 16 xmm registers, each
// vector of B loaded into the product that multiplies it. SSE2 has no
// broadcast load, so each element of A costs a load and a shuffle, and the
// shuffles share the vector pipes with the arithmetic: one per six
// multiply-adds here against one per two in 4 x 8 blocks, 1.10 to 1.22
// times as fast at 1024^3 and 2048^3 on Zen 5
// (docs/performance.md#sse2-column-block).
// Column tails are moved with one- and two-lane loads and stores that touch
// exactly the real columns (partial_vectors.h, through sse2/vectors.h).
#include <emmintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("sse2")

#include "kernels/sse2/vectors.h"
#include "kernels/column_lanes.h"

namespace zelk {
namespace {

struct Sse2Ops : Sse2Vectors {
  // Tuning.
  static constexpr int block_rows = 2, vectors = 6;
  // Narrower last panels (or all of a narrow C) take more rows, so that
  // their blocks hold as many sums as a 4 x 8 block holds, or more: 3 rows of
  // 4 vectors, 4 rows of 1 to 3.
  static constexpr int block_rows_of(int vecs) { return vecs >= 5 ? 2 : vecs == 4 ? 3 : 4; }
  static constexpr int max_depth = 128, slice_kib = 16, max_tall = 224;
  // As deep as a full panel's: deeper measured level on Zen 3, where the
  // kernel is bound by arithmetic (docs/performance.md#sse2-one-vector-depth).
  static constexpr int one_vector_depth = 128;
  static constexpr bool prefetch_next_block = false;
};

}  // namespace

void sse2_column_kernel(const SgemmArgs &args) { column_lanes::sgemm<Sse2Ops>(args); }

}  // namespace zelk

ZELK_TARGET_END
