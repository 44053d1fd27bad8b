// Register block: 4 rows x 8 columns (two 4-lane vectors per row).
//
// The baseline every x86-64 CPU has, and the kernel for small products,
// which it finishes before a CPU feature probe would. 8 accumulators, 2
// vectors of B and the temporaries fit the 16 xmm registers. SSE2 has no
// masked loads, so column tails are loaded and stored with one- and two-lane
// moves that touch exactly the real columns.
#include <emmintrin.h>

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("sse2")

#include "blocked_kernel.h"

namespace zelk {
namespace {

struct Sse2Ops {
  using Vec = __m128;
  using Mask = int;  // the number of real lanes
  static constexpr int width = 4, rows = 4, vectors = 2;

  static Vec zero() { return _mm_setzero_ps(); }
  static Vec broadcast(float x) { return _mm_set1_ps(x); }
  static Vec load(const float *p) { return _mm_loadu_ps(p); }
  static void store(float *p, Vec v) { _mm_storeu_ps(p, v); }
  static Mask mask(int n) { return n; }
  static Vec load(const float *p, Mask n) {
    switch (n) {
      case 0: return _mm_setzero_ps();
      case 1: return _mm_load_ss(p);
      case 2: return load_low_pair(p);
      case 3: return _mm_movelh_ps(load_low_pair(p), _mm_load_ss(p + 2));
      default: return _mm_loadu_ps(p);
    }
  }
  static void store(float *p, Vec v, Mask n) {
    switch (n) {
      case 0: break;
      case 1: _mm_store_ss(p, v); break;
      case 2: _mm_storel_pi(reinterpret_cast<__m64 *>(p), v); break;
      case 3:
        _mm_storel_pi(reinterpret_cast<__m64 *>(p), v);
        _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
        break;
      default: _mm_storeu_ps(p, v);
    }
  }
  static Vec mul(Vec x, Vec y) { return _mm_mul_ps(x, y); }
  static Vec add(Vec x, Vec y) { return _mm_add_ps(x, y); }

 private:
  static Vec load_low_pair(const float *p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p));
  }
};

}  // namespace

void sse2_kernel(const SgemmArgs &args) { blocked::sgemm<Sse2Ops>(args); }

}  // namespace zelk

ZELK_TARGET_END
