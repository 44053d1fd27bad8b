// SPDX-License-Identifier: MIT
// Column lanes on AVX-512F in 16-float zmm vectors. select_kernel()
// (sgemm_dispatch.cpp) gives it C of 16 columns and of 25 or more, and
// narrow C with too few rows for the row lanes, on every CPU whose OS saves
// the AVX-512 registers.
//
// Register block 6 rows x 64 columns (four vectors per row): 24
// accumulators, 4 vectors of B and the broadcast and product temporaries fit
// the 32 zmm registers. A multiply and an add per lane and k go to the two
// vector ports, and 24 independent accumulator chains cover the add latency.
// Four vectors wide, a panel reads each row of A once for 64 columns, half as
// often as two vectors would, and large products wait on memory that much
// less. Column tails use masked loads and stores (avx512/vectors.h), so
// nothing past the last column of a row is touched.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx512f")

#include "kernels/avx512/vectors.h"
#include "kernels/column_lanes.h"

namespace zelk {
namespace {

struct Avx512Ops : Avx512Vectors {
  // Tuning.
  static constexpr int block_rows = 6, vectors = 4;
  // Panels of one or two vectors take blocks of 12 rows, three vectors 8:
  // 12 or 24 sums, where 6 rows would hold 6 or 12 and leave the adds
  // waiting (32x32x32 1.2 times as fast, Zen 5;
  // docs/performance.md#avx512-column-narrow-blocks).
  static constexpr int block_rows_of(int vecs) {
    return vecs <= 2 ? 12 : vecs == 3 ? 8 : block_rows;
  }
  // 80-deep slices (a 20 KiB packed slice) in groups of 150 rows (37.5 KiB
  // of sums): fewer spills and packs per multiply-add than slices 64 deep in
  // groups of 168, within the same stack; the next block's rows of A are
  // prefetched, which a product whose A streams from memory waits on.
  // Measured on Zen 5 (docs/performance.md#avx512-column-depth).
  static constexpr int max_depth = 128, slice_kib = 20, max_tall = 150;
  // 64: deeper slices of one vector are not measured on a CPU with
  // AVX-512.
  static constexpr int one_vector_depth = 64;
  static constexpr bool prefetch_next_block = true;
};

}  // namespace

void avx512_column_kernel(const SgemmArgs &args) { column_lanes::sgemm<Avx512Ops>(args); }

}  // namespace zelk

ZELK_TARGET_END
