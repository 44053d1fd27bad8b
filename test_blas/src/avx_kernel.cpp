// Register block: 6 rows x 16 columns (two 8-lane vectors per row).
//
// 12 accumulators, 2 vectors of B and the broadcast and product temporaries
// fill the 16 ymm registers. AVX alone suffices (no AVX2 instruction): that
// keeps the CPU probe to what CPUID leaf 1 and XCR0 tell, and reaches CPUs
// with AVX but no AVX2. Column tails are moved as two 4-lane halves with
// ordinary loads and stores of exactly the real columns (partial_vectors.h),
// not vmaskmovps: emulators read its masked-off lanes.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx")

#include "column_lane_kernel.h"
#include "partial_vectors.h"

namespace zelk {
namespace {

struct AvxOps {
  using Vec = __m256;
  static constexpr int width = 8, rows = 6, vectors = 2;

  static Vec zero() { return _mm256_setzero_ps(); }
  static Vec broadcast(float x) { return _mm256_set1_ps(x); }
  static Vec load(const float *p) { return _mm256_loadu_ps(p); }
  static void store(float *p, Vec v) { _mm256_storeu_ps(p, v); }
  static Vec load_first(const float *p, int n) {
    if (n > 4) return halves(_mm_loadu_ps(p), zelk::load_first(p + 4, n - 4));
    return halves(zelk::load_first(p, n), _mm_set1_ps(p[n - 1]));
  }
  static void store_first(float *p, Vec v, int n) {
    const __m128 low = _mm256_castps256_ps128(v);
    if (n > 4) {
      _mm_storeu_ps(p, low);
      zelk::store_first(p + 4, _mm256_extractf128_ps(v, 1), n - 4);
    } else {
      zelk::store_first(p, low, n);
    }
  }
  static Vec mul(Vec x, Vec y) { return _mm256_mul_ps(x, y); }
  static Vec add(Vec x, Vec y) { return _mm256_add_ps(x, y); }

 private:
  static Vec halves(__m128 low, __m128 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
  }
};

}  // namespace

void avx_kernel(const SgemmArgs &args) { column_lanes::sgemm<AvxOps>(args); }

}  // namespace zelk

ZELK_TARGET_END
