// Register block: 6 rows x 16 columns (two 8-lane vectors per row).
//
// 12 accumulators, 2 vectors of B and the broadcast and product temporaries
// fill the 16 ymm registers. AVX alone suffices (avx_vectors.h): that keeps
// the CPU probe to what CPUID leaf 1 and XCR0 tell, and reaches CPUs with
// AVX but no AVX2.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "avx_vectors.h"
#include "column_lane_kernel.h"

namespace zelk {
namespace {

struct AvxOps : AvxVectors {
  static constexpr int rows = 6, vectors = 2;
  static constexpr int max_depth = 128, slice_kib = 16, max_tall = 224;
  static constexpr bool prefetch_next_block = false;
};

}  // namespace

void avx_kernel(const SgemmArgs &args) { column_lanes::sgemm<AvxOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
