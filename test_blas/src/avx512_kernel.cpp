// Register block: 6 rows x 64 columns (four 16-lane vectors per row).
//
// 24 accumulators, 4 vectors of B and the broadcast and product temporaries
// fit the 32 zmm registers. A multiply and an add per lane and k go to the
// two vector ports, and 24 independent accumulator chains cover the add
// latency. Four vectors wide, a panel reads each row of A once for 64
// columns, half as often as two vectors would, and large products wait on
// memory that much less. Column tails use masked loads and stores, so nothing
// past the last column of a row is touched.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx512f")

#include "column_lane_kernel.h"

namespace zelk {
namespace {

struct Avx512Ops {
  using Vec = __m512;
  static constexpr int width = 16, rows = 6, vectors = 4;

  static Vec zero() { return _mm512_setzero_ps(); }
  static Vec broadcast(float x) { return _mm512_set1_ps(x); }
  static Vec load(const float *p) { return _mm512_loadu_ps(p); }
  static void store(float *p, Vec v) { _mm512_storeu_ps(p, v); }
  // Masked-off lanes of an AVX-512 load are never accessed (no fault, on
  // real CPUs and in emulators that offer AVX-512); they take p[n-1].
  static Vec load_first(const float *p, int n) {
    return _mm512_mask_loadu_ps(_mm512_set1_ps(p[n - 1]), first_lanes(n), p);
  }
  static void store_first(float *p, Vec v, int n) { _mm512_mask_storeu_ps(p, first_lanes(n), v); }
  static Vec mul(Vec x, Vec y) { return _mm512_mul_ps(x, y); }
  static Vec add(Vec x, Vec y) { return _mm512_add_ps(x, y); }

 private:
  static __mmask16 first_lanes(int n) { return static_cast<__mmask16>((1u << n) - 1); }
};

}  // namespace

void avx512_kernel(const SgemmArgs &args) { column_lanes::sgemm<Avx512Ops>(args); }

}  // namespace zelk

ZELK_TARGET_END
