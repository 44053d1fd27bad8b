// Row lanes on AVX in 4-float vectors: 4 rows per vector, 4 x 4 transposes
// of A (sse2/row_ops.h), VEX-encoded. The only AVX row-lane kernel: on
// Zen 1 a 256-bit operation is two 128-bit ones, and 8 x 8 transposes and
// 8-lane broadcasts cost more per element than these. Measured there (EPYC,
// KVM guest, one core, M = K = 1024, interleaved rounds) against 8-float
// row lanes: 5.6 against 4.5 multiply-adds per ns at N = 2, 7.3 against 7.2
// at N = 4, 9.1 against 7.9 at N = 6, 5.5 against 3.4 at N = 1.
//
// Up to 12 columns per pass: 12 sums, a transposed vector and a broadcast
// within the 16 registers; with 6 columns or fewer a pass takes two blocks
// of rows (8 or 12 sums), for more independent chains and one broadcast per
// two multiplies (2 blocks up to 3 columns and 4 beyond measured the same or
// slower). Groups of 24 rows, so that passes of 1, 2 and 3 blocks divide
// them. A step transposes four blocks of k, 16 values: a whole 64-byte
// line of each row, read together. At M = K = 1024 the rows are 4 KiB apart
// and share one set of the 8-way L1, so a line read in halves (or quarters)
// a step apart is evicted in between: one transpose a step ran 10-25% slower
// at N = 1 to 12.
//
// One column forms its products first (row_lanes.h) over three
// blocks, 12 rows, staggered by a cache line of k each where rows are 2 KiB
// apart. Four blocks were 0.52 of BLIS at 1024 x 1 x 1024 against 0.29 for
// two blocks unstaggered (41 rounds each, BLIS in the same rounds). Then,
// with each step addressing A from one pointer per block (copies of the
// loop, 31 rounds each, several runs): at 960 x 1 x 1024, each library on
// its own copy of A, 0.71-0.84 of BLIS for three blocks, 0.76-0.85 for two
// and 0.62-0.74 for four; at 240 x 1 x 256, A in L2, 0.60 for three and
// four and 0.55 for two. Three keep three chains of adds, which nearly
// covers their latency, with fewer rows streaming from memory at once than
// four.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "kernels/sse2/vectors.h"
#include "kernels/row_lanes.h"
#include "kernels/sse2/row_ops.h"

namespace zelk {
namespace {

struct AvxXmmRowTuning {
  static constexpr int columns = 12, group_blocks = 6;
  static constexpr int blocks(int cols) { return cols < 2 ? 3 : cols <= 6 ? 2 : 1; }
  static constexpr int transposes_per_step = 4;
  static constexpr auto one_column = row_lanes::OneColumn::products_first;
};

}  // namespace

void avx_xmm_row_kernel(const SgemmArgs &args) {
  row_lanes::sgemm<Sse2RowOps<AvxXmmRowTuning>>(args);
}

}  // namespace zelk

ZELK_TARGET_END
