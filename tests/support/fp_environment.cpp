// SPDX-License-Identifier: MIT
#include "fp_environment.h"

namespace zelk_test {
namespace {

// Builds lists of rounding and flushing modes and holds the calling thread in one of them for a
// scope. The name() of a mode joins its parts, such as "down_ftz_daz".
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;

const char *rounding_name(int rounding) {
  switch (rounding) {
    case FE_TONEAREST: return "nearest";
    case FE_DOWNWARD: return "down";
    case FE_UPWARD: return "up";
    default: return "toward_zero";
  }
}

}  // namespace

std::string FpMode::name() const {
  std::string n = rounding_name(rounding);
  if (flush_to_zero) n += "_ftz";
  if (denormals_are_zero) n += "_daz";
  return n;
}

std::vector<FpMode> rounding_modes() {
  return {{FE_TONEAREST, false, false}, {FE_DOWNWARD, false, false},
          {FE_UPWARD, false, false}, {FE_TOWARDZERO, false, false}};
}

std::vector<FpMode> all_fp_modes() {
  std::vector<FpMode> modes;
  // Bit 0 of flags is flush-to-zero and bit 1 denormals-are-zero, so 4 roundings give 16 modes.
  for (const FpMode &r : rounding_modes())
    for (int flags = 0; flags < 4; ++flags) modes.push_back({r.rounding, (flags & 1) != 0, (flags & 2) != 0});
  return modes;
}

ScopedFpMode::ScopedFpMode(const FpMode &mode) {
  // Must come before the first change, as the destructor restores this state.
  std::fegetenv(&saved_);
  // fesetround sets both the x87 and the SSE rounding control; the flush
  // bits exist only in MXCSR.
  std::fesetround(mode.rounding);
  // Clearing both bits first turns off flushing the caller had on; reading MXCSR after fesetround
  // keeps the new rounding.
  unsigned csr = _mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero);
  if (mode.flush_to_zero) csr |= kFlushToZero;
  if (mode.denormals_are_zero) csr |= kDenormalsAreZero;
  _mm_setcsr(csr);
}

}  // namespace zelk_test
