// Row lanes on AVX-512F: 16 rows per vector, 16 x 16 transposes of A.
// select_kernel() (sgemm_dispatch.cpp) gives it C of 1 to 15 and 17 to 24
// columns with rows enough to fill its lanes, on every CPU whose OS saves
// the AVX-512 registers.
//
// A transpose loads each row's two 8-float halves, row r beside row r+4 in
// the two 256-bit halves of a vector (for rows 8-15 likewise), so the load
// does the first step; a 4 x 4 transpose inside each 128-bit lane follows,
// then one two-source permute of 128-bit lanes puts the rows in order: 48
// shuffles for 256 elements, fewer shuffles and inserts than a transpose of
// whole-row loads or of 128-bit inserts takes. That count sets the pace:
// ports 0 and 5 bound the kernel, and there shuffles and inserts compete
// with the multiplies and adds (AVX-512 Xeon; docs/performance.md, Row
// lanes).
//
// Up to 12 columns per pass: 12 sums, a broadcast and a transposed vector
// within the 32 zmm registers (24 columns measured slower). With 3 columns
// or fewer a pass takes two blocks of rows, for more independent chains of
// adds.
//
// One column takes its transposed halves straight from registers
// (half_transpose, row_lanes.h), faster than through the stack where A is
// in cache and level where it streams from memory.
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics pass an undefined vector as the merge source
// of their unmasked forms, which it then reports as maybe uninitialized
// (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx512f")

#include "kernels/avx512/vectors.h"
#include "kernels/row_lanes.h"

namespace zelk {
namespace {

struct Avx512RowOps : Avx512Vectors {
  static constexpr int columns = 12, group_blocks = 2;
  static constexpr int blocks(int cols) { return cols < 4 ? 2 : 1; }
  static constexpr int transposes_per_step = 1;
  static constexpr auto one_column = row_lanes::OneColumn::half_transposes;

  static Vec unpack_lo(Vec x, Vec y) { return _mm512_unpacklo_ps(x, y); }
  static Vec unpack_hi(Vec x, Vec y) { return _mm512_unpackhi_ps(x, y); }
  static Vec low_halves(Vec x, Vec y) { return _mm512_shuffle_ps(x, y, _MM_SHUFFLE(1, 0, 1, 0)); }
  static Vec high_halves(Vec x, Vec y) { return _mm512_shuffle_ps(x, y, _MM_SHUFFLE(3, 2, 3, 2)); }

  // Eight floats at lo in the low 256 bits, eight at hi in the high ones.
  static Vec pair(const float *lo, const float *hi) {
    const __m512d low = _mm512_castps_pd(_mm512_zextps256_ps512(_mm256_loadu_ps(lo)));
    return _mm512_castpd_ps(_mm512_insertf64x4(low, _mm256_castps_pd(_mm256_loadu_ps(hi)), 1));
  }

  // t[e] = rows 0-15 at k+e for e < 8: half of a 16 x 16 transpose.
  static void half_transpose(const float *const *rows, int k, Vec *t) {
    Vec x[4], y[4];
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) {
      x[g] = pair(rows[g] + k, rows[g + 4] + k);
      y[g] = pair(rows[g + 8] + k, rows[g + 12] + k);
    }
    row_lanes::transpose_lanes_4x4<Avx512RowOps>(x[0], x[1], x[2], x[3]);
    row_lanes::transpose_lanes_4x4<Avx512RowOps>(y[0], y[1], y[2], y[3]);
    // The 128-bit lanes of x[e] hold rows 0-3 at k+e, rows 0-3 at k+4+e,
    // rows 4-7 at k+e and rows 4-7 at k+4+e; y[e] rows 8-15.
#pragma GCC unroll 4
    for (int e = 0; e < 4; ++e) {
      t[e] = _mm512_shuffle_f32x4(x[e], y[e], _MM_SHUFFLE(2, 0, 2, 0));
      t[4 + e] = _mm512_shuffle_f32x4(x[e], y[e], _MM_SHUFFLE(3, 1, 3, 1));
    }
  }

  static void transpose(const float *const *rows, int k, Vec *t) {
    half_transpose(rows, k, t);
    half_transpose(rows, k + 8, t + 8);
  }
};

}  // namespace

void avx512_row_kernel(const SgemmArgs &args) { row_lanes::sgemm<Avx512RowOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
