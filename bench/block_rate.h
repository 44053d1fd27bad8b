/* SPDX-License-Identifier: MIT */
// The block rate: the inner step of the kernel our dispatch gives large
// products on this CPU (AVX-512, else AVX in 8-float vectors, or in 4-float
// ones where the core splits 256-bit operations) with nothing around it,
// what our sgemm could reach if packing, spilling and memory cost nothing;
// "ours/block" tells the loss in the loop nest from the block's own mix, and
// the core's arithmetic allows at most the ceiling (ceiling.h). A register
// block of `Rows` rows by `Vectors` vectors; per k, each accumulator takes
// one multiply into a temporary and one add (never a fused multiply-add,
// which would change the bits), from a broadcast of A and a load of B that
// both hit L1.
#ifndef ZELK_BENCH_BLOCK_RATE_H
#define ZELK_BENCH_BLOCK_RATE_H

#include "aligned_floats.h"

namespace zelk_bench {

// The block, in GCC's generic vectors of `Lanes` floats: a scalar operand is
// broadcast, and * and + are one rounded multiply and one rounded add (the
// bench, like the library, is built with -ffp-contract=off). Inlined into a
// caller compiled for the instruction set (block_rate.cpp).
// a: K steps of Rows floats (a packed panel of A); b: K steps of
// Vectors*Lanes floats (a packed panel of B); out: Rows*Vectors*Lanes floats.
template <int Lanes, int Rows, int Vectors>
__attribute__((always_inline)) inline void mul_add_block(const float *a, const float *b, int K,
                                                         float *out) {
  typedef float Vec __attribute__((vector_size(Lanes * sizeof(float)), aligned(4)));
  Vec acc[Rows][Vectors] = {};
  for (int k = 0; k < K; ++k) {
    Vec bk[Vectors];
#pragma GCC unroll 32
    for (int v = 0; v < Vectors; ++v) bk[v] = *reinterpret_cast<const Vec *>(b + (k * Vectors + v) * Lanes);
#pragma GCC unroll 32
    for (int r = 0; r < Rows; ++r) {
      const float ak = a[k * Rows + r];
#pragma GCC unroll 32
      for (int v = 0; v < Vectors; ++v) {
        const Vec product = ak * bk[v];
        acc[r][v] = acc[r][v] + product;
      }
    }
  }
#pragma GCC unroll 32
  for (int r = 0; r < Rows; ++r) {
#pragma GCC unroll 32
    for (int v = 0; v < Vectors; ++v) *reinterpret_cast<Vec *>(out + (r * Vectors + v) * Lanes) = acc[r][v];
  }
}

// The block alone, in the block shape of our widest kernel for this CPU, with its
// operands sized for the widest of them.
class BlockRate {
 public:
  BlockRate();
  // Multiply-adds per call on this CPU.
  static double macs_per_call();
  void run(long calls);

 private:
  AlignedFloats a_, b_, out_;
};

// Whether this CPU can run the block (it needs AVX or AVX-512).
bool have_block_rate();

// Registers the block rate; skipped with a message on a CPU without AVX.
void register_block_rate();

}  // namespace zelk_bench

#endif
