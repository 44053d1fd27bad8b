/* SPDX-License-Identifier: MIT */
// The sticky floating-point exception flags as a caller sees them, and runs
// with exceptions unmasked, so that a test can require a computation to
// raise exactly the flags another one raises and to trap only where it does.
#ifndef ZELK_TEST_SUPPORT_FP_FLAGS_H
#define ZELK_TEST_SUPPORT_FP_FLAGS_H

#include <cfenv>
#include <functional>
#include <string>

namespace zelk_test {

// A set of flags: the FE_* bits of <cfenv>, plus MXCSR's denormal-operand
// flag, which <cfenv> does not report. On x86-64 the FE_* values are the
// positions of MXCSR's flags, and the denormal flag sits between them.
constexpr unsigned kFeDenormal = 0x02;
static_assert((FE_ALL_EXCEPT & kFeDenormal) == 0, "the denormal bit must be free in FE_ALL_EXCEPT");
constexpr unsigned kAllFlags = FE_ALL_EXCEPT | kFeDenormal;

void clear_flags();
unsigned raised_flags();
std::string describe_flags(unsigned flags);  // "invalid|inexact", or "none"

// The flags that fn() alone raises: all are cleared before and read after.
template <typename Fn>
unsigned flags_raised_by(Fn &&fn) {
  clear_flags();
  fn();
  return raised_flags();
}

// How a child process ended.
struct ChildEnd {
  bool exited;  // else killed by a signal
  int code;     // exit status or signal number
  bool exited_normally() const { return exited && code == 0; }
  bool killed_by(int signal) const { return !exited && code == signal; }
  std::string describe() const;
};

// Runs fn() in a forked child with the exceptions in `unmasked` trapping
// (flags cleared first, so none is pending) and ends the child right after.
ChildEnd run_with_traps(unsigned unmasked, const std::function<void()> &fn);

}  // namespace zelk_test

#endif
