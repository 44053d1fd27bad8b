// The throughput ceiling for a bit-exact sgemm kernel on this core: the inner
// step of our AVX-512 kernel with nothing around it. A register block of
// `Rows` rows by `Vectors` vectors of 16 floats; per k, each accumulator takes
// one multiply into a temporary and one add (never a fused multiply-add,
// which would change the bits), from a broadcast of A and a load of B that
// both hit L1.
#ifndef ZELK_BENCH_PEAK_PROBE_H
#define ZELK_BENCH_PEAK_PROBE_H

#include <immintrin.h>

#include "aligned_floats.h"

namespace zelk_bench {

// Floats per AVX-512 vector.
constexpr int kLanes = 16;

// a: K steps of Rows floats (a packed panel of A); b: K steps of Vectors*16
// floats (a packed panel of B); out: Rows*Vectors*16 floats, the block of C.
template <int Rows, int Vectors>
__attribute__((target("avx512f"))) void mul_add_block(const float *a, const float *b, int K,
                                                      float *out) {
  __m512 acc[Rows][Vectors];
#pragma GCC unroll 32
  for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 32
    for (int v = 0; v < Vectors; ++v) acc[r][v] = _mm512_setzero_ps();
  }
  for (int k = 0; k < K; ++k) {
    __m512 bk[Vectors];
#pragma GCC unroll 32
    for (int v = 0; v < Vectors; ++v) bk[v] = _mm512_loadu_ps(b + (k * Vectors + v) * kLanes);
#pragma GCC unroll 32
    for (int r = 0; r < Rows; ++r) {
      const __m512 ak = _mm512_set1_ps(a[k * Rows + r]);
#pragma GCC unroll 32
      for (int v = 0; v < Vectors; ++v) {
        const __m512 product = _mm512_mul_ps(ak, bk[v]);
        acc[r][v] = _mm512_add_ps(acc[r][v], product);
      }
    }
  }
#pragma GCC unroll 32
  for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 32
    for (int v = 0; v < Vectors; ++v) _mm512_storeu_ps(out + (r * Vectors + v) * kLanes, acc[r][v]);
  }
}

// The probe in our AVX-512 kernel's block shape, with its operands.
class PeakProbe {
 public:
  PeakProbe();
  static double macs_per_call();
  void run(long calls);

 private:
  AlignedFloats a_, b_, out_;
};

// Whether this CPU can run the probe (it needs AVX-512).
bool have_peak_probe();

// Registers the probe; skipped with a message on a CPU without AVX-512.
void register_peak_probe();

}  // namespace zelk_bench

#endif
