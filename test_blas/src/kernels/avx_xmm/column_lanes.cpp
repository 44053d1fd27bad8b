// Column lanes for narrow C on AVX, in 4-float vectors: register block 4
// rows x 12 columns (three 4-lane vectors per row), VEX-encoded.
//
// Between 4 and 12 columns, an 8-lane vector per row leaves lanes empty or a
// second vector half full; 4-lane vectors waste at most three lanes of
// twelve, and on Zen 1, where a 256-bit operation is two 128-bit ones, they
// lose nothing in speed (the block rate, the register block alone: 14.4 multiply-
// adds per ns against 13 for the AVX kernel's 6 rows x 16 columns). 12
// accumulators, 3 vectors of B and a broadcast fit the 16 registers; with
// fewer columns the block keeps 4 rows (4 x 8 measured 15% faster than 6 x 8
// at N = 8). Measured on that Zen 1 (EPYC, KVM guest, one core), M = K =
// 1024, in interleaved rounds against the AVX kernel and the row lanes:
// 12.4 and 13.7 multiply-adds per ns at N = 8 and 12, where those reach 8.6
// to 10.2.
//
// A streams from memory here (4 MiB at M = K = 1024), and two tunings serve
// that: each block prefetches the rows of the next one (prefetch_next_block:
// 12.7 -> 14.1 at N = 12, 10.4 -> 12.3 at N = 8, with A partly in cache),
// and slices are up to 1024 deep, so that a block reads 4 KiB of each row at
// a time, not 512 bytes (128 -> 512 deep: 13.0 -> 13.9 at N = 12, 11.2 ->
// 12.1 at N = 8; 512 -> 1024 deep: 3-7% faster again at N = 4, 8 and 12 with
// A evicted from the caches before each call, level with A in cache). The
// packed slice is then 48 KiB, and groups of 96 rows rather than 224 (their
// spilled sums 4.5 KiB; within 3% of them) keep the stack at 53 KiB, within
// the 60 KiB bound (column_lanes.h).
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "kernels/sse2/vectors.h"
#include "kernels/column_lanes.h"

namespace zelk {
namespace {

struct AvxXmmOps : Sse2Vectors {
  static constexpr int rows = 4, vectors = 3;
  static constexpr int max_depth = 1024, slice_kib = 48, max_tall = 96;
  static constexpr int one_vector_depth = 1024;
  static constexpr bool prefetch_next_block = true;
};

}  // namespace

void avx_xmm_column_kernel(const SgemmArgs &args) { column_lanes::sgemm<AvxXmmOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
