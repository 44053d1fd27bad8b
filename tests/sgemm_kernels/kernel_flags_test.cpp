// SPDX-License-Identifier: MIT
// Exception flags and traps: every kernel raises exactly the flags that the
// reference loop raises for the same operands and environment, whatever
// lanes it computes beyond the last column, and with every exception that
// the reference does not raise unmasked, it runs through.
#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include "flag_cases.h"
#include "fp_environment.h"
#include "fp_flags.h"
#include "kernels.h"

namespace zelk_test {
namespace {

struct Shape {
  int M, N, K;
  std::ptrdiff_t lda = 0, ldb = 0;  // 0: K + 3 and N + 5
  int a_line_offset = -1;           // where A starts in a cache line, -1 anywhere
  std::ptrdiff_t ldc = 0;           // 0: N + 1
};

std::string describe(const FlagCase &c, const Shape &s) {
  return std::string(c.name) + " " + std::to_string(s.M) + "x" + std::to_string(s.N) + "x" +
         std::to_string(s.K);
}

// Rows of C that end inside a vector of each kernel (4, 8 and 16 lanes) and
// inside a panel, or just past one, both in a single block of rows, where B
// is read in place (M = 3), and in packed groups of several blocks that end
// in a short one (M = 11, 13, 9: no multiple of 4 or 6); sums whose k ends
// inside a slice of 64 or 128, and no sum at all; a single block of rows
// across runs of panels with B's rows 2 KiB apart (N = 507), which goes over
// k outermost; and rows of A 2 and 4 KiB apart, where the AVX-512 row lanes
// stagger rows in k (one column with its classes of rows apart and lanes
// idle at either end; one block's halves of rows apart); and one column over
// rows that start on cache lines 320 bytes apart, where the AVX-512 row
// lanes form whole-line products (a pass of two blocks, a short block, a k
// tail); and a block of 16 rows with 5 more, which the AVX-512 row lanes
// leave to the column lanes; and one column at 4 KiB with C contiguous and
// no k tail, where a class's lanes of C are finished as a vector while the
// other class's hold partial sums.
std::vector<Shape> tail_shapes() {
  std::vector<Shape> shapes;
  for (const int n : {1, 3, 5, 7, 9, 15, 17, 33, 63, 65, 70}) {
    shapes.push_back({3, n, 2});
    shapes.push_back({11, n, 7});
  }
  for (const Shape s : {Shape{3, 33, 129}, Shape{13, 17, 130}, Shape{9, 70, 65}, Shape{7, 5, 0},
                        Shape{3, 507, 130}, Shape{33, 1, 470, 512, 1}, Shape{40, 4, 40, 1024},
                        Shape{40, 1, 70, 80, 1, 0}, Shape{21, 10, 33},
                        Shape{32, 1, 224, 1024, 1, -1, 1}})
    shapes.push_back(s);
  return shapes;
}

// A few for the crossings with modes and traps: one block, packed groups
// past a 64-column panel, a k tail past a 64-deep slice, one column with
// classes of rows apart in k (with a k tail, and with C finished a class at
// a time as a vector), and one column of whole-line products.
const Shape kFewShapes[] = {{3, 7, 3},
                            {11, 65, 5},
                            {9, 17, 65},
                            {33, 1, 470, 512, 1},
                            {40, 1, 70, 80, 1, 0},
                            {32, 1, 224, 1024, 1, -1, 1}};

// Padded rows, so that the elements between them (kUntouched, ordinary)
// are there to be read by mistake.
Problem problem_for(const FlagCase &c, const Shape &s) {
  Problem p(s.M, s.N, s.K, s.lda ? s.lda : s.K + 3, s.ldb ? s.ldb : s.N + 5,
            s.ldc ? s.ldc : s.N + 1, s.a_line_offset);
  fill_for(c, kInA, p.A);
  fill_for(c, kInB, p.B);
  fill_for(c, kInC, p.C);
  p.alpha = c.alpha;
  p.beta = c.beta;
  return p;
}

// Each call on its own copy of C, so both start from the same operands.
zelk::SgemmArgs args_for(const Problem &p, StridedMatrix &c) {
  return {p.M, p.N, p.K, p.alpha, p.A.data(), p.A.ld(), p.B.data(), p.B.ld(), p.beta, c.data(), c.ld()};
}

unsigned kernel_flags(zelk::SgemmKernel kernel, const Problem &p) {
  StridedMatrix c = p.C;
  const zelk::SgemmArgs args = args_for(p, c);
  return flags_raised_by([&] { kernel(args); });
}

unsigned reference_flags(const Problem &p) {
  StridedMatrix c = p.C;
  return flags_raised_by([&] {
    reference_sgemm(p.M, p.N, p.K, p.alpha, p.A.data(), p.A.ld(), p.B.data(), p.B.ld(), p.beta,
                    c.data(), c.ld());
  });
}

// The comparisons below are only as good as the reference's flags: these
// are the IEEE 754 ones and MXCSR's, worked out by hand, for a 1x1x1
// product beta*(a*b) + alpha*c.
struct HandComputed {
  const char *name;
  float a, b, c, alpha, beta;
  unsigned flags;
};

void expect_reference_flags(const HandComputed &c) {
  float result = c.c;
  const unsigned flags =
      flags_raised_by([&] { reference_sgemm(1, 1, 1, c.alpha, &c.a, 1, &c.b, 1, c.beta, &result, 1); });
  EXPECT_EQ(describe_flags(flags), describe_flags(c.flags)) << c.name;
}

TEST(ReferenceExceptionFlags, AreTheHandComputedOnes) {
  const float inf = std::numeric_limits<float>::infinity();
  const HandComputed cases[] = {
      {"exact", 1.5f, 2.0f, 1.0f, 0.5f, 2.0f, 0},
      {"rounded", 1.0f, 3.0f, 0.1f, 0.5f, 2.0f, FE_INEXACT},
      {"inf_times_zero", inf, 0.0f, 1.0f, 0.5f, 2.0f, FE_INVALID},
      {"inf_minus_inf", 1.0f, 1.0f, 1.0f, -inf, inf, FE_INVALID},
      {"overflow", 3e38f, 3e38f, 1.0f, 0.5f, 2.0f, FE_OVERFLOW | FE_INEXACT},
      {"underflow", 0x1.8p-100f, 0x1.8p-100f, 0.0f, 1.0f, 1.0f, FE_UNDERFLOW | FE_INEXACT},
  };
  for (const HandComputed &c : cases) expect_reference_flags(c);
}

// MXCSR's own flag, apart: not every emulator models it.
TEST(ReferenceExceptionFlags, DenormalOperandIsTheHandComputedOne) {
  const HandComputed cases[] = {
      {"denormal_operand", 0x1p-140f, 1.0f, 1.0f, 0.5f, 1.0f, kFeDenormal | FE_INEXACT},
      {"exact_subnormal_result", 0x1p-140f, 0.5f, 0.0f, 0.5f, 1.0f, kFeDenormal},
  };
  for (const HandComputed &c : cases) expect_reference_flags(c);
}

// Where a kernel's flags first differ from the reference's for one case, in
// any of these modes and shapes; empty if nowhere.
template <typename Shapes>
std::string first_difference(zelk::SgemmKernel kernel, const FlagCase &c,
                             const std::vector<FpMode> &modes, const Shapes &shapes) {
  for (const FpMode &mode : modes)
    for (const Shape &s : shapes) {
      const Problem p = problem_for(c, s);
      const ScopedFpMode scoped(mode);
      const unsigned want = reference_flags(p), got = kernel_flags(kernel, p);
      if (got != want)
        return mode.name() + " " + describe(c, s) + ": raised " + describe_flags(got) +
               ", the reference " + describe_flags(want);
    }
  return "";
}

const FpMode kDefaultMode{FE_TONEAREST, false, false};

class KernelExceptionFlagsTest : public KernelTest {};

// One failure per case, at its first difference: a kernel that raises a
// stray flag usually does so at every tail.
TEST_P(KernelExceptionFlagsTest, RaiseTheReferenceFlagsAtEveryTail) {
  for (const FlagCase &c : flag_cases())
    EXPECT_EQ(first_difference(kernel(), c, {kDefaultMode}, tail_shapes()), "");
}

TEST_P(KernelExceptionFlagsTest, RaiseTheReferenceFlagsInEveryFpMode) {
  for (const FlagCase &c : flag_cases())
    EXPECT_EQ(first_difference(kernel(), c, all_fp_modes(), kFewShapes), "");
}

// Unmasked, underflow is signalled on tininess alone, exact or not, so the
// plain loop itself may trap where its flag stays clear: it is left masked.
constexpr unsigned kTrappable = kAllFlags & ~unsigned{FE_UNDERFLOW};

ChildEnd kernel_with_traps(zelk::SgemmKernel kernel, const Problem &p, unsigned unmasked) {
  StridedMatrix c = p.C;
  const zelk::SgemmArgs args = args_for(p, c);
  return run_with_traps(unmasked, [&] { kernel(args); });
}

class KernelTrapsTest : public KernelTest {};

TEST_P(KernelTrapsTest, NoTrapOnAnExceptionTheReferenceDoesNotRaise) {
  for (const FlagCase &c : flag_cases())
    for (const Shape &s : kFewShapes) {
      const Problem p = problem_for(c, s);
      const unsigned unmasked = kTrappable & ~reference_flags(p);
      const ChildEnd end = kernel_with_traps(kernel(), p, unmasked);
      EXPECT_TRUE(end.exited_normally())
          << describe(c, s) << " with " << describe_flags(unmasked) << " unmasked: " << end.describe();
    }
}

// The control: the same child, with one exception that the reference does
// raise unmasked as well, must trap, or the test above could not fail.
TEST_P(KernelTrapsTest, TrapOnAnExceptionTheReferenceRaises) {
  bool any = false;
  for (const FlagCase &c : flag_cases())
    for (const Shape &s : kFewShapes) {
      const Problem p = problem_for(c, s);
      const unsigned want = reference_flags(p), raised = want & kTrappable;
      if (raised == 0) continue;
      any = true;
      const unsigned unmasked = (kTrappable & ~want) | (raised & -raised);
      const ChildEnd end = kernel_with_traps(kernel(), p, unmasked);
      EXPECT_TRUE(end.killed_by(SIGFPE))
          << describe(c, s) << " with " << describe_flags(unmasked) << " unmasked: " << end.describe();
    }
  EXPECT_TRUE(any) << "the reference raised no flag that traps in any case";
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelExceptionFlagsTest, testing::ValuesIn(all_kernels()), kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, KernelTrapsTest, testing::ValuesIn(all_kernels()), kernel_name);

}  // namespace
}  // namespace zelk_test
