// Row lanes on SSE2: 4 rows per vector, 4 x 4 transposes of A.
//
// Up to 8 columns per pass: 8 sums, the 4 transposed vectors and a broadcast
// fit the 16 xmm registers. With 3 columns or fewer a pass takes two blocks
// of rows, so that at least 4 chains of adds hide the add latency.
#include <emmintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("sse2")

#include "sse2_vectors.h"
#include "row_lane_kernel.h"

namespace zelk {
namespace {

struct Sse2RowOps : Sse2Vectors {
  static constexpr int columns = 8, group_blocks = 4;
  static constexpr int blocks(int cols) { return cols < 2 ? 4 : cols < 4 ? 2 : 1; }
  static constexpr auto one_column = row_lanes::OneColumn::products_first;
  static constexpr int product_steps = 4;

  static Vec unpack_lo(Vec x, Vec y) { return _mm_unpacklo_ps(x, y); }
  static Vec unpack_hi(Vec x, Vec y) { return _mm_unpackhi_ps(x, y); }
  static Vec low_halves(Vec x, Vec y) { return _mm_movelh_ps(x, y); }
  static Vec high_halves(Vec x, Vec y) { return _mm_movehl_ps(y, x); }

  static void transpose(const float *const *rows, int k, Vec *t) {
    t[0] = load(rows[0] + k);
    t[1] = load(rows[1] + k);
    t[2] = load(rows[2] + k);
    t[3] = load(rows[3] + k);
    row_lanes::transpose_lanes_4x4<Sse2RowOps>(t[0], t[1], t[2], t[3]);
  }

  static void transpose_products(const float *const *rows, int k, const float *x, Vec *t) {
    const Vec xk = load(x);
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) t[g] = mul(load(rows[g] + k), xk);
    row_lanes::transpose_lanes_4x4<Sse2RowOps>(t[0], t[1], t[2], t[3]);
  }
};

}  // namespace

void sse2_row_kernel(const SgemmArgs &args) { row_lanes::sgemm<Sse2RowOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
