// Column lanes for narrow C on AVX, in 4-float vectors: register block 4
// rows x 12 columns (three 4-lane vectors per row), VEX-encoded.
//
// Between 4 and 12 columns, an 8-lane vector per row leaves lanes empty or a
// second vector half full; 4-lane vectors waste at most three lanes of
// twelve, and on Zen 1, where a 256-bit operation is two 128-bit ones, they
// lose nothing in speed (a probe of the register block alone: 14.4 multiply-
// adds per ns against 13 for the AVX kernel's 6 rows x 16 columns). 12
// accumulators, 3 vectors of B and a broadcast fit the 16 registers; with
// fewer columns the block keeps 4 rows (4 x 8 measured 15% faster than 6 x 8
// at N = 8). Measured on that Zen 1 (EPYC, KVM guest, one core), M = K =
// 1024, in interleaved rounds against the AVX kernel and the row lanes:
// 12.3, 13.9 multiply-adds per ns at N = 8, 12, where those reach 9 to 10.
//
// A streams from memory here (4 MiB at M = K = 1024), and two tunings serve
// that: each block prefetches the rows of the next one (prefetch_next_block:
// 12.7 -> 14.1 at N = 12, 10.4 -> 12.3 at N = 8), and slices are up to 512
// deep, so that a block reads 2 KiB of each row at a time, not 512 bytes
// (13.0 -> 13.9 at N = 12, 11.2 -> 12.1 at N = 8; 1024 deep was 1-3% faster
// still, but its 48 KiB slice would leave the stack bound no margin). The
// packed slice is then 24 KiB, the stack 35 KiB (column_lane_kernel.h).
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "sse2_vectors.h"
#include "column_lane_kernel.h"

namespace zelk {
namespace {

struct Avx128Ops : Sse2Vectors {
  static constexpr int rows = 4, vectors = 3;
  static constexpr int max_depth = 1024, slice_kib = 48, max_tall = 96;
  static constexpr bool prefetch_next_block = true;
};

}  // namespace

void avx128_kernel(const SgemmArgs &args) { column_lanes::sgemm<Avx128Ops>(args); }

}  // namespace zelk

ZELK_TARGET_END
