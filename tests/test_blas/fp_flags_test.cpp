// SPDX-License-Identifier: MIT
// Exception flags and traps through the library's entry points, on whichever
// kernel the dispatch picks: after a call exactly the flags that the
// reference loop raises for the same arguments and environment are raised,
// those raised before stay raised, and with every exception that the
// reference does not raise unmasked, a call returns normally.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "flag_cases.h"
#include "fp_environment.h"
#include "fp_flags.h"
#include "reference_blas.h"
#include "strided_matrix.h"
#include "zelk_test_cblas.h"

namespace {

using namespace zelk_test;

struct Shape {
  int M, N, K;
};

// Below the work under which the dispatch runs the SSE2 kernel without
// reading CPUID (M*N*K under 2^16, one column counted half), and above it, where the CPU's
// widest kernel runs (K = 130 ends inside a slice); every N ends inside a
// vector of each kernel.
const Shape kShapes[] = {{3, 5, 2}, {9, 17, 7}, {7, 73, 130}, {41, 65, 33}};
const Shape kModeShapes[] = {{3, 5, 2}, {7, 73, 130}};

std::string describe(const FlagCase &c, const Shape &s) {
  return std::string(c.name) + " " + std::to_string(s.M) + "x" + std::to_string(s.N) + "x" +
         std::to_string(s.K);
}

struct SgemmCall {
  int M, N, K;
  float alpha, beta;
  StridedMatrix A, B, C;
  SgemmCall(const FlagCase &c, const Shape &s)
      : M(s.M), N(s.N), K(s.K), alpha(c.alpha), beta(c.beta), A(s.M, s.K, s.K + 1),
        B(s.K, s.N, s.N + 3), C(s.M, s.N, s.N + 2) {
    fill_for(c, kInA, A);
    fill_for(c, kInB, B);
    fill_for(c, kInC, C);
  }
  // On a copy of C each, so that both calls start from the same operands.
  unsigned library_flags() const {
    StridedMatrix c = C;
    return flags_raised_by([&] { library(c); });
  }
  unsigned reference_flags() const {
    StridedMatrix c = C;
    return flags_raised_by([&] {
      reference_sgemm(M, N, K, alpha, A.data(), A.ld(), B.data(), B.ld(), beta, c.data(), c.ld());
    });
  }
  void library(StridedMatrix &c) const {
    zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, M, N, K, alpha, A.data(),
                          static_cast<int>(A.ld()), B.data(), static_cast<int>(B.ld()), beta,
                          c.data(), static_cast<int>(c.ld()));
  }
};

// N off a multiple of 4 on the four-at-a-time path (unit strides) and on
// the strided one.
struct SdotShape {
  int N, inc_x, inc_y;
};
const SdotShape kSdotShapes[] = {{1, 1, 1}, {3, 1, 1}, {5, 1, 1}, {7, 1, 1}, {13, 1, 1},
                                 {67, 1, 1}, {7, 2, -1}};

std::string describe(const FlagCase &c, const SdotShape &s) {
  return std::string(c.name) + " N=" + std::to_string(s.N) + " incX=" + std::to_string(s.inc_x) +
         " incY=" + std::to_string(s.inc_y);
}

struct SdotCall {
  int N;
  StridedMatrix X, Y;
  SdotCall(const FlagCase &c, const SdotShape &s) : N(s.N), X(s.N, 1, s.inc_x), Y(s.N, 1, s.inc_y) {
    fill_for(c, kInA, X);
    fill_for(c, kInB, Y);
  }
  float library() const {
    return zelk_test_cblas_sdot(N, X.data(), static_cast<int>(X.ld()), Y.data(), static_cast<int>(Y.ld()));
  }
  unsigned library_flags() const { return flags_raised_by([&] { library(); }); }
  unsigned reference_flags() const {
    return flags_raised_by([&] { reference_sdot(N, X.data(), X.ld(), Y.data(), Y.ld()); });
  }
};

// sdot has no C and no scalars: the cases with special elements in A or B
// stand for X and Y.
bool applies_to_sdot(const FlagCase &c) {
  return (c.in & kInC) == 0 && c.alpha == kOrdinaryAlpha && c.beta == kOrdinaryBeta;
}

// Where the library's flags first differ from the reference's for one
// case, in any of these modes and shapes; empty if nowhere.
template <typename Call, typename Shapes>
std::string first_difference(const FlagCase &c, const std::vector<FpMode> &modes, const Shapes &shapes) {
  for (const FpMode &mode : modes)
    for (const auto &s : shapes) {
      const Call call(c, s);
      const ScopedFpMode scoped(mode);
      const unsigned want = call.reference_flags(), got = call.library_flags();
      if (got != want)
        return mode.name() + " " + describe(c, s) + ": raised " + describe_flags(got) +
               ", the reference " + describe_flags(want);
    }
  return "";
}

const std::vector<FpMode> kDefaultMode = {{FE_TONEAREST, false, false}};

TEST(SgemmExceptionFlags, AreTheReferenceFlags) {
  for (const FlagCase &c : flag_cases())
    EXPECT_EQ(first_difference<SgemmCall>(c, kDefaultMode, kShapes), "");
}

TEST(SgemmExceptionFlags, AreTheReferenceFlagsInEveryFpMode) {
  for (const FlagCase &c : flag_cases())
    EXPECT_EQ(first_difference<SgemmCall>(c, all_fp_modes(), kModeShapes), "");
}

TEST(SdotExceptionFlags, AreTheReferenceFlagsInEveryFpMode) {
  for (const FlagCase &c : flag_cases())
    if (applies_to_sdot(c)) {
      EXPECT_EQ(first_difference<SdotCall>(c, all_fp_modes(), kSdotShapes), "");
    }
}

// The routines report nothing by clearing: a flag raised before a call is
// still raised after it.
TEST(ExceptionFlags, RaisedBeforeACallStayRaised) {
  const FlagCase &ordinary = flag_cases().front();
  const SgemmCall sgemm(ordinary, {41, 65, 33});
  const SdotCall sdot(ordinary, {13, 1, 1});
  StridedMatrix c = sgemm.C;
  std::feraiseexcept(FE_ALL_EXCEPT);
  _mm_setcsr(_mm_getcsr() | kFeDenormal);
  sgemm.library(c);
  sdot.library();
  EXPECT_EQ(describe_flags(raised_flags()), describe_flags(kAllFlags));
  clear_flags();
}

// Unmasked, underflow is signalled on tininess alone, exact or not, so the
// plain loop itself may trap where its flag stays clear: it is left masked.
constexpr unsigned kTrappable = kAllFlags & ~unsigned{FE_UNDERFLOW};
const Shape kTrapShapes[] = {{3, 5, 2}, {7, 73, 130}, {100, 100, 100}};
const SdotShape kSdotTrapShapes[] = {{7, 1, 1}, {67, 1, 1}};

ChildEnd with_traps(const SgemmCall &call, unsigned unmasked) {
  StridedMatrix c = call.C;
  return run_with_traps(unmasked, [&] { call.library(c); });
}

ChildEnd with_traps(const SdotCall &call, unsigned unmasked) {
  return run_with_traps(unmasked, [&] { call.library(); });
}

// With `extra` false, every exception the reference does not raise is
// unmasked and the call must return. With `extra`, also the lowest one it
// raises (if any): the control, which must trap, or the first could not fail.
// Returns whether any call was a control.
template <typename Call, typename Shapes>
bool expect_traps_as_the_reference(const FlagCase &c, const Shapes &shapes, bool extra) {
  bool any = false;
  for (const auto &s : shapes) {
    const Call call(c, s);
    const unsigned want = call.reference_flags(), raised = want & kTrappable;
    if (extra && raised == 0) continue;
    any = true;
    const unsigned unmasked = (kTrappable & ~want) | (extra ? raised & -raised : 0);
    const ChildEnd end = with_traps(call, unmasked);
    const std::string what = describe(c, s) + " with " + describe_flags(unmasked) + " unmasked: " + end.describe();
    if (extra)
      EXPECT_TRUE(end.killed_by(SIGFPE)) << what;
    else
      EXPECT_TRUE(end.exited_normally()) << what;
  }
  return any;
}

TEST(ExceptionTraps, NoTrapOnAnExceptionTheReferenceDoesNotRaise) {
  for (const FlagCase &c : flag_cases()) {
    expect_traps_as_the_reference<SgemmCall>(c, kTrapShapes, false);
    if (applies_to_sdot(c)) expect_traps_as_the_reference<SdotCall>(c, kSdotTrapShapes, false);
  }
}

TEST(ExceptionTraps, TrapOnAnExceptionTheReferenceRaises) {
  bool sgemm = false, sdot = false;
  for (const FlagCase &c : flag_cases()) {
    sgemm = expect_traps_as_the_reference<SgemmCall>(c, kTrapShapes, true) || sgemm;
    if (applies_to_sdot(c)) sdot = expect_traps_as_the_reference<SdotCall>(c, kSdotTrapShapes, true) || sdot;
  }
  EXPECT_TRUE(sgemm && sdot) << "the reference raised no flag that traps in any case";
}

}  // namespace
