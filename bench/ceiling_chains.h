/* SPDX-License-Identifier: MIT */
// The ceiling's loop (ceiling.cpp), written once and included once per
// instruction set, inside that set's target region and a namespace of its
// own, after a struct Ops: the kernels' vector operations (Vec, width,
// broadcast, load, store, mul, add) and, for
// the fused loop, fma. Hence no include guard.
//
// acc[c] = acc[c] + x[s][c/2] * m[c%2] for every chain c, step s and
// repeat: each vector of x is loaded from memory once for two chains, with
// two multipliers. One load a multiply held the 8- and 4-float loops below
// the AVX kernel's own rate on Zen 5, whose block loads 8 vectors for 12
// multiplies; the 16-float loop runs level either way. The accumulators
// start at zero and grow by at most one a step (|x| < 1, m <= 1/2): never
// near overflow or subnormals.
// O is this region's Ops, a parameter so that only the loops instantiated
// need its members (fma in the fused regions only).
template <int Chains, bool Fused, class O = Ops>
inline void chains_loop(const float *x, float *out) {
  using Vec = typename O::Vec;
  constexpr int W = O::width;
  const Vec m[2] = {O::broadcast(0.5f), O::broadcast(0.25f)};
  Vec acc[Chains];
#pragma GCC unroll 32
  for (int c = 0; c < Chains; ++c) acc[c] = O::broadcast(0.0f);
  for (int r = 0; r < kRepeats; ++r) {
    for (int s = 0; s < kSteps; ++s) {
      const float *row = x + s * Chains / 2 * W;
#pragma GCC unroll 32
      for (int c = 0; c < Chains; c += 2) {
        const Vec v = O::load(row + c / 2 * W);
#pragma GCC unroll 2
        for (int u = 0; u < 2; ++u) {
          if constexpr (Fused)
            acc[c + u] = O::fma(v, m[u], acc[c + u]);
          else
            acc[c + u] = O::add(acc[c + u], O::mul(v, m[u]));
        }
      }
      // Every chain's sum, as far as the compiler can tell, is needed at
      // the end of each step: GCC otherwise ran one chain through all the
      // steps before the next in the 4-float loop, which serialises its
      // adds. One statement for all 12 (an asm takes at most 30 operands,
      // and each of these counts twice); the 24-chain loop keeps its order
      // unaided.
      if constexpr (Chains == 12)
        __asm__("" : "+x"(acc[0]), "+x"(acc[1]), "+x"(acc[2]), "+x"(acc[3]), "+x"(acc[4]),
                "+x"(acc[5]), "+x"(acc[6]), "+x"(acc[7]), "+x"(acc[8]), "+x"(acc[9]),
                "+x"(acc[10]), "+x"(acc[11]));
    }
    // Keeps the loads from being hoisted out of the repeats.
    __asm__ volatile("" ::: "memory");
  }
#pragma GCC unroll 32
  for (int c = 0; c < Chains; ++c) O::store(out + c * W, acc[c]);
}
