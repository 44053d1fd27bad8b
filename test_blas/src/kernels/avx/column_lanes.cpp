// Register block: 6 rows x 16 columns (two 8-lane vectors per row).
//
// 12 accumulators, 2 vectors of B and the broadcast and product temporaries
// fill the 16 ymm registers. AVX alone suffices (avx/vectors.h): that keeps
// the CPUID check to what CPUID leaf 1 and XCR0 tell, and reaches CPUs with
// AVX but no AVX2.
//
// A C of 8 columns (or the last 1 to 8 of a row) is a panel of one vector,
// and its slices go 1024 deep: the block then reads 4 KiB runs of each row
// of A, which streams from memory at M = K = 1024, rather than 512 bytes.
// Measured on Zen 3 (EPYC, family 19h, KVM guest, one core), BLIS in the
// same rounds (31 rounds, each library on its own copy of A), ratio to BLIS
// at 1024 x 8 x 1024: 1.01 against 0.91 with 128-deep slices; in other
// runs 1024 deep against 128, 256 and 512 deep: 0.86 / 0.77, 0.83 / 0.77,
// 0.79 / 0.75, and 0.90 / 0.83 at 256 x 8 x 4096. Full panels keep 128:
// 512 deep measured 3-8% slower at 1024 x 1000 x 1024 and 1024 x 1023 x
// 1024.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "kernels/avx/vectors.h"
#include "kernels/column_lanes.h"

namespace zelk {
namespace {

struct AvxOps : AvxVectors {
  static constexpr int rows = 6, vectors = 2;
  static constexpr int max_depth = 128, slice_kib = 16, max_tall = 224;
  static constexpr int one_vector_depth = 1024;
  static constexpr bool prefetch_next_block = false;
};

}  // namespace

void avx_column_kernel(const SgemmArgs &args) { column_lanes::sgemm<AvxOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
