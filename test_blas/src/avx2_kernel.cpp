// Register block: 6 rows x 16 columns (two 8-lane vectors per row).
//
// 12 accumulators, 2 vectors of B and the broadcast and product temporaries
// fill the 16 ymm registers. Column tails use maskload and maskstore, which
// neither read nor write the masked-off lanes' addresses.
#include <immintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx2")

#include "blocked_kernel.h"

namespace zelk {
namespace {

struct Avx2Ops {
  using Vec = __m256;
  using Mask = __m256i;
  static constexpr int width = 8, rows = 6, vectors = 2;

  static Vec zero() { return _mm256_setzero_ps(); }
  static Vec broadcast(float x) { return _mm256_set1_ps(x); }
  static Vec load(const float *p) { return _mm256_loadu_ps(p); }
  static void store(float *p, Vec v) { _mm256_storeu_ps(p, v); }
  static Mask mask(int n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  static Vec load(const float *p, Mask m) { return _mm256_maskload_ps(p, m); }
  static void store(float *p, Vec v, Mask m) { _mm256_maskstore_ps(p, m, v); }
  static Vec mul(Vec x, Vec y) { return _mm256_mul_ps(x, y); }
  static Vec add(Vec x, Vec y) { return _mm256_add_ps(x, y); }
};

}  // namespace

void avx2_kernel(const SgemmArgs &args) { blocked::sgemm<Avx2Ops>(args); }

}  // namespace zelk

ZELK_TARGET_END
