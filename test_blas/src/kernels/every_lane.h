/* SPDX-License-Identifier: MIT */
// every_lane(), for the bodies of the column-lane and row-lane kernels
// (column_lanes.h, row_lanes.h): included where they are, inside the
// kernel's target region, so that it is compiled for the kernel's vectors.
#ifndef ZELK_TEST_BLAS_KERNELS_EVERY_LANE_H
#define ZELK_TEST_BLAS_KERNELS_EVERY_LANE_H

namespace zelk {
namespace {

// Every lane of v, as far as the optimiser can tell, is needed. A kernel
// stores only the real columns (or rows) of a partial vector, and a compiler
// that takes floating-point operations to have no side effects (clang by
// default) may then leave the other lanes of the operands unset, as likely
// zeros as anything, where inf * 0 raises "invalid". An empty asm that takes
// and gives back the register keeps the copies of the last real column (or
// row) there.
template <class Vec>
inline Vec every_lane(Vec v) {
  __asm__("" : "+x"(v));
  return v;
}

}  // namespace
}  // namespace zelk

#endif
