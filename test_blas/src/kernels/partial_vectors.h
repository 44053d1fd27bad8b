/* SPDX-License-Identifier: MIT */
// The first n lanes of a 4-float vector, moved with ordinary loads and
// stores that touch exactly those n floats (1 <= n <= 4). Used by the SSE2
// and AVX kernels for the last columns of a row, where a masked load is not
// an option: emulators such as QEMU read the masked-off lanes of vmaskmovps,
// and fault when they lie on an unmapped page.
//
// A loaded vector's lanes past n repeat element n-1, not zeros: the kernels
// rely on it to raise only the plain loop's exception flags
// (column_lanes.h says why).
//
// Include it only inside a target region (target_region.h); everything here
// has internal linkage, so each kernel compiles its own copy.
#ifndef ZELK_TEST_BLAS_KERNELS_PARTIAL_VECTORS_H
#define ZELK_TEST_BLAS_KERNELS_PARTIAL_VECTORS_H

#include <emmintrin.h>

namespace zelk {
namespace {

// movlps: 8 bytes at float alignment (movsd through a double pointer would
// claim 8-byte alignment).
inline __m128 load_first_pair(const float *p) {
  return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(p));
}

inline void store_first_pair(float *p, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64 *>(p), v);
}

inline __m128 load_first(const float *p, int n) {
  switch (n) {
    case 1: return _mm_load1_ps(p);
    case 2: {
      const __m128 v = load_first_pair(p);
      return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 0));
    }
    case 3: return _mm_shuffle_ps(load_first_pair(p), _mm_load_ss(p + 2), _MM_SHUFFLE(0, 0, 1, 0));
    default: return _mm_loadu_ps(p);
  }
}

inline void store_first(float *p, __m128 v, int n) {
  switch (n) {
    case 1: _mm_store_ss(p, v); break;
    case 2: store_first_pair(p, v); break;
    case 3:
      store_first_pair(p, v);
      _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
      break;
    default: _mm_storeu_ps(p, v);
  }
}

}  // namespace
}  // namespace zelk

#endif
