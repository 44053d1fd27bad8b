/* SPDX-License-Identifier: MIT */
// The floating-point environment the routines must run in and leave alone.
#ifndef ZELK_TEST_SUPPORT_FP_ENVIRONMENT_H
#define ZELK_TEST_SUPPORT_FP_ENVIRONMENT_H

#include <xmmintrin.h>

#include <cfenv>
#include <string>
#include <vector>

namespace zelk_test {

// One setting of MXCSR's rounding and flushing controls.
struct FpMode {
  int rounding;  // FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO
  bool flush_to_zero;
  bool denormals_are_zero;
  std::string name() const;
};

// The four rounding modes with flushing off.
std::vector<FpMode> rounding_modes();
// Every combination of rounding mode, flush-to-zero and denormals-are-zero.
std::vector<FpMode> all_fp_modes();

// MXCSR without its sticky exception flags: the control bits a call must not
// change.
inline unsigned mxcsr_controls() { return _mm_getcsr() & ~0x3fu; }

// Sets a mode for its lifetime and restores the previous environment after.
class ScopedFpMode {
 public:
  explicit ScopedFpMode(const FpMode &mode);
  ~ScopedFpMode() { std::fesetenv(&saved_); }
  ScopedFpMode(const ScopedFpMode &) = delete;
  ScopedFpMode &operator=(const ScopedFpMode &) = delete;

 private:
  std::fenv_t saved_;
};

}  // namespace zelk_test

#endif
