/* SPDX-License-Identifier: MIT */
// The arithmetic ceiling of a bit-exact sgemm on this core: independent
// chains of one rounded multiply then one rounded add, each chain its own
// accumulator, the multiplicand loaded from L1, no broadcast and no block
// around it. A kernel can go no faster in vectors of that width, whatever
// its loop nest, so "ours/ceiling" says how much of the core we use where
// "ours/block" says only how close the loop nest comes to our own block.
// The same loop with fused multiply-adds, which a bit-exact kernel may not
// use, is timed beside it for reference: on cores with separate multiply
// and add pipes the two run level.
#ifndef ZELK_BENCH_CEILING_H
#define ZELK_BENCH_CEILING_H

#include <vector>

#include "aligned_floats.h"

namespace zelk_bench {

// One vector width's loop, unfused or fused, as the CPU runs it.
class Ceiling {
 public:
  // lanes: 16, 8 or 4 floats a vector. 4-float loops are VEX-encoded where
  // the CPU has AVX unless sse2_encoded.
  Ceiling(int lanes, bool fused, bool sse2_encoded = false);
  // Multiply-adds per run().
  double macs_per_run() const;
  void run(long calls);
  int lanes() const { return lanes_; }

 private:
  int lanes_;
  bool fused_;
  bool vex_;  // 4-float loops VEX-encoded
  AlignedFloats x_, out_;
};

// The widths this CPU runs (16 with AVX-512, 8 with AVX, always 4), and
// whether it has fused multiply-adds for the reference loop.
std::vector<int> ceiling_widths();
bool have_fused_ceiling();

// The width of the column-lane kernel our dispatch gives large products on
// this CPU.
int dispatch_width();

// Registers ceiling/mul_add/<lanes> and ceiling/fma/<lanes> for every width.
void register_ceilings();

}  // namespace zelk_bench

#endif
