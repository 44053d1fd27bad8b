// SPDX-License-Identifier: MIT
// Column lanes on SSE2, the baseline every x86-64 CPU has. select_kernel()
// (sgemm_dispatch.cpp) gives it C of 4 or more columns, and narrow C with
// too few rows for the row lanes, where the CPU has no AVX or the product is
// too small to be worth the CPUID check.
//
// Register block 4 rows x 8 columns (two 4-lane vectors per row): 8
// accumulators, 2 vectors of B and the temporaries fit the 16 xmm registers.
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
  static constexpr int rows = 4, vectors = 2;
  static constexpr int max_depth = 128, slice_kib = 16, max_tall = 224;
  // As deep as a full panel's: deeper measured level on Zen 3, where this
  // kernel is bound by its arithmetic (docs/performance.md, Column lanes).
  static constexpr int one_vector_depth = 128;
  static constexpr bool prefetch_next_block = false;
};

}  // namespace

void sse2_column_kernel(const SgemmArgs &args) { column_lanes::sgemm<Sse2Ops>(args); }

}  // namespace zelk

ZELK_TARGET_END
