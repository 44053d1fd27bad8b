// Row lanes on AVX: 8 rows per vector, 8 x 8 transposes of A.
//
// Only AVX instructions (no AVX2), so any CPU whose OS saves the ymm
// registers runs it. A transpose loads each row's two 4-float halves into
// the two 128-bit lanes of a vector, row r beside row r+4 (a 128-bit insert
// from memory, which does not use the shuffle port), then transposes 4 x 4
// inside the lanes: 16 shuffles for 64 elements.
//
// Up to 12 columns per pass: 12 sums, a broadcast and a transposed vector
// (the transposed block itself waits on the stack) within the 16 ymm
// registers; 12 rather than 8 measured 20% faster at N = 10 and 12. With 3
// columns or fewer a pass takes two blocks of rows, for more independent
// chains of adds.
//
// A step transposes two blocks of k, 16 values: each row's whole 64-byte
// line at once. Rows 4 KiB apart (M = K = 1024) share one set of the 8-way
// L1, and with one block a step a line read in halves was evicted between
// them: two a step measured 4.5 against 3.2 multiply-adds per ns at N = 2,
// 2.9 against 1.8 at N = 1 (Zen 1, M = K = 1024, interleaved rounds).
//
// One column forms its products first (row_lanes.h): 4 values of k a
// step, the products transposed like A in transpose(), with no stores of
// transposed blocks and no broadcasts. Measured on Zen 3 (EPYC, family 19h,
// KVM guest, one core; 41 rounds, BLIS in the same rounds, each library on
// its own copy of A), ratio to BLIS against the whole-block pass before it:
// 0.46-0.64 against 0.42-0.55 at 1024 x 1 x 1024, 0.66-0.72 against
// 0.50-0.56 at 256 x 1 x 256, 0.64 against 0.48 at 8 x 1 x 4096; with rows
// 1040 floats apart, 0.58-0.67 against 0.44-0.51 at 16 and 32 x 1 x 1024.
// Steps of 8 or 16 values of k measured slower, except at 1024 x 1 x 1024
// and 4096 x 1 x 256.
//
// The shuffles set this pass's pace. On that Zen 3, in loops of their own,
// vinsertf128 (from memory or a register) and vperm2f128 issue one a cycle,
// vunpcklps and vshufps two; a step's mix for two blocks (8 inserts, 16
// shuffles, 8 multiplies, 8 adds: 64 multiply-adds) ran 16.6 to 19.6 cycles,
// and the pass itself about 21 with A in the L1. Slower, measured: four
// blocks a pass (0.45 and 0.77 of BLIS against 0.65 and 0.83 at 256 x 1 x
// 256 and 1024 x 1 x 1024), and, in a pared-down pass, broadcasts of row
// g+4 blended in place of the inserts (0.67 against 0.76 at 256 x 1 x 256).
//
// Where rows are a multiple of 2 KiB apart, all 8 rows of a block share one
// set of the L1, and a lag of one line between blocks (enough for blocks of
// 4 rows) left this kernel at 40-65% of its rate with padded rows; likely
// the lines prefetched ahead for the lagging block land in the sets the
// leading one is reading. The blocks are 16 lines (256 values of k) apart
// instead. Ratios to BLIS on Zen 3 (41 and 61 rounds, as above), 16 lines
// against 1: 0.62-0.95 against 0.55-0.60 at 1024 x 1 x 1024, 0.68-0.76
// against 0.47-0.48 at 256 x 1 x 2048, 0.58-0.65 against 0.40-0.41 at
// 64 x 1 x 1024, 0.72-0.74 against 0.55-0.68 at 1024 x 1 x 512; 8 lines
// gained less, 24 or 32 no more.
#include <immintrin.h>

#include <cstddef>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "kernels/avx/vectors.h"
#include "kernels/row_lanes.h"

namespace zelk {
namespace {

struct AvxRowOps : AvxVectors {
  static constexpr int columns = 12, group_blocks = 2;
  static constexpr int blocks(int cols) { return cols < 4 ? 2 : 1; }
  static constexpr int transposes_per_step = 2;
  static constexpr auto one_column = row_lanes::OneColumn::products_first;

  static Vec unpack_lo(Vec x, Vec y) { return _mm256_unpacklo_ps(x, y); }
  static Vec unpack_hi(Vec x, Vec y) { return _mm256_unpackhi_ps(x, y); }
  static Vec low_halves(Vec x, Vec y) { return _mm256_shuffle_ps(x, y, _MM_SHUFFLE(1, 0, 1, 0)); }
  static Vec high_halves(Vec x, Vec y) { return _mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 2, 3, 2)); }

  // Four floats at lo in the low lane, four at hi in the high one.
  static Vec pair(const float *lo, const float *hi) {
    return halves(_mm_loadu_ps(lo), _mm_loadu_ps(hi));
  }

  static void transpose(const float *const *rows, int k, Vec *t) {
#pragma GCC unroll 2
    for (int h = 0; h < 8; h += 4) {
      Vec *x = t + h;
#pragma GCC unroll 4
      for (int g = 0; g < 4; ++g) x[g] = pair(rows[g] + k + h, rows[g + 4] + k + h);
      // Lane 0 of x[e] now holds rows 0-3 at k+h+e, lane 1 rows 4-7.
      row_lanes::transpose_lanes_4x4<AvxRowOps>(x[0], x[1], x[2], x[3]);
    }
  }

  // For one column, the products first: t[e] = A(rows, k+e) * x[e], row g
  // of the block at first + offset[g]. Rows g and g+4 share a vector, as in
  // transpose(), so each lane multiplies by the same four values of x.
  static constexpr int product_steps = 4;
  // 8 rows fill an L1 set: the blocks 16 lines apart (see the top).
  static constexpr int lag_lines = 16;
  static void transpose_products(const float *first, const std::ptrdiff_t *offset, const float *x,
                                 Vec *t) {
    const __m128 x4 = _mm_loadu_ps(x);
    const Vec xk = halves(x4, x4);
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) t[g] = mul(pair(first + offset[g], first + offset[g + 4]), xk);
    row_lanes::transpose_lanes_4x4<AvxRowOps>(t[0], t[1], t[2], t[3]);
  }
};

}  // namespace

void avx_row_kernel(const SgemmArgs &args) { row_lanes::sgemm<AvxRowOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
