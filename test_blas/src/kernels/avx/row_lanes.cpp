// SPDX-License-Identifier: MIT
// Row lanes on AVX in 8-float ymm vectors: 8 rows per vector, 8 x 8
// transposes of A. select_kernel() (sgemm_dispatch.cpp) gives it C of 1 to 7
// and 9 to 12 columns with rows enough to fill its lanes, on a CPU with AVX
// but not AVX-512 whose core does not split 256-bit operations.
//
// A transpose loads each row's two 4-float halves into the two 128-bit lanes
// of a vector, row r beside row r+4 (a 128-bit insert from memory, which
// does not use the shuffle port), then transposes 4 x 4 inside the lanes: 16
// shuffles for 64 elements.
//
// Up to 12 columns per pass: 12 sums, a broadcast and a transposed vector
// (the transposed block itself waits on the stack) within the 16 ymm
// registers; 12 measured faster than 8 at N = 10 and 12. With 3 columns or
// fewer a pass takes two blocks of rows, for more independent chains of adds.
//
// A step transposes two blocks of k, 16 values: each row's whole 64-byte
// line at once. Rows 4 KiB apart (M = K = 1024) share one set of the 8-way
// L1, and a line read in halves a step apart is evicted in between.
//
// One column forms its products first (row_lanes.h), 4 values of k a step,
// the products transposed like A in transpose(): no stores of transposed
// blocks and no broadcasts. The shuffles then set the pace: the inserts
// issue one a cycle, the other shuffles two (Zen 3;
// docs/performance.md#bounds-zen3).
//
// Where rows are a multiple of 2 KiB apart, all 8 rows of a block share one
// set of the L1, and the blocks run 16 lines of k apart (lag_lines): the
// one line that serves blocks of 4 rows does not serve 8, likely because the
// lines prefetched ahead for the lagging block land in the sets the leading
// one is reading.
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
  // Tuning.
  static constexpr int columns = kAvxRowPassColumns, group_blocks = 2;
  static constexpr int blocks(int cols) { return cols < 4 ? 2 : 1; }
  static constexpr int transposes_per_step = 2;
  static constexpr bool skewed_halves = false;
  // C a column at a time: measured only with AVX-512.
  static constexpr bool transposed_finish(int) { return false; }
  static constexpr auto one_column = row_lanes::OneColumn::products_first;
  // 8 rows fill an L1 set: the blocks 16 lines apart (see the top). From 1,
  // 8, 16, 24 and 32 lines on Zen 3 (docs/performance.md#avx-row-lag).
  static constexpr int lag_lines = 16;

  // Operations.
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
