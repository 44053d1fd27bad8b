// Register block: 4 rows x 8 columns (two 4-lane vectors per row).
//
// The baseline every x86-64 CPU has, and the kernel for small products,
// which it finishes before a CPU feature probe would. 8 accumulators, 2
// vectors of B and the temporaries fit the 16 xmm registers. Column tails
// are moved with one- and two-lane loads and stores that touch exactly the
// real columns (partial_vectors.h).
#include <emmintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("sse2")

#include "column_lane_kernel.h"
#include "partial_vectors.h"

namespace zelk {
namespace {

struct Sse2Ops {
  using Vec = __m128;
  static constexpr int width = 4, rows = 4, vectors = 2;

  static Vec zero() { return _mm_setzero_ps(); }
  static Vec broadcast(float x) { return _mm_set1_ps(x); }
  static Vec load(const float *p) { return _mm_loadu_ps(p); }
  static void store(float *p, Vec v) { _mm_storeu_ps(p, v); }
  static Vec load_first(const float *p, int n) { return zelk::load_first(p, n); }
  static void store_first(float *p, Vec v, int n) { zelk::store_first(p, v, n); }
  static Vec mul(Vec x, Vec y) { return _mm_mul_ps(x, y); }
  static Vec add(Vec x, Vec y) { return _mm_add_ps(x, y); }
};

}  // namespace

void sse2_kernel(const SgemmArgs &args) { column_lanes::sgemm<Sse2Ops>(args); }

}  // namespace zelk

ZELK_TARGET_END
