// SPDX-License-Identifier: MIT
// Bit-for-bit agreement with the independent reference loops on random data
// rich in NaNs, infinities, signed zeros and subnormals, for strides and
// leading dimensions of every sign, in every rounding mode with and without
// flush-to-zero and denormals-are-zero; and the caller's floating-point
// controls are as they were after every call.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "float_values.h"
#include "fp_environment.h"
#include "reference_blas.h"
#include "strided_matrix.h"
#include "zelk_test_cblas.h"

namespace {

using namespace zelk_test;

// Ordinary values with special ones (NaN, inf, +-0, subnormals, huge)
// mixed in at a chosen rate. The rate is set per call so that most results
// stay finite: a result that is NaN on both sides would prove little.
class MixedValues {
 public:
  explicit MixedValues(std::uint32_t seed) : ordinary_(seed, 0.0), special_(seed + 1, 1.0), rng_(seed + 2) {}
  void set_special_rate(double rate) { rate_ = rate; }
  float next() { return std::bernoulli_distribution(rate_)(rng_) ? special_.next() : ordinary_.next(); }
  void fill(StridedMatrix &m) {
    for (float &e : m.storage()) e = next();  // gaps too: they must not matter
  }
  std::mt19937 &rng() { return rng_; }

 private:
  FloatSource ordinary_, special_;
  std::mt19937 rng_;
  double rate_ = 0.0;
};

TEST(SdotMatchesReference, RandomVectorsEveryStrideEveryFpMode) {
  MixedValues values(1101);
  const int strides[] = {1, 2, 3, 0, -1, -2, -3};
  int finite_results = 0, calls = 0;
  for (const FpMode &mode : all_fp_modes()) {
    const ScopedFpMode scoped(mode);
    for (int trial = 0; trial < 300; ++trial) {
      std::mt19937 &rng = values.rng();
      const int n = static_cast<int>(rng() % 41);
      // A third of the calls take the four-at-a-time path.
      const bool unit = trial % 3 == 0;
      const int inc_x = unit ? 1 : strides[rng() % 7], inc_y = unit ? 1 : strides[rng() % 7];
      values.set_special_rate(0.5 / (n + 1));
      StridedMatrix x(n, 1, inc_x), y(n, 1, inc_y);
      values.fill(x);
      values.fill(y);

      const unsigned controls = mxcsr_controls();
      const float got = zelk_test_cblas_sdot(n, x.data(), inc_x, y.data(), inc_y);
      ASSERT_EQ(mxcsr_controls(), controls) << mode.name() << ": the call changed MXCSR controls";
      const float want = reference_sdot(n, x.data(), inc_x, y.data(), inc_y);
      ASSERT_TRUE(same_result(got, want))
          << mode.name() << " N=" << n << " incX=" << inc_x << " incY=" << inc_y << ": got "
          << describe(got) << ", reference " << describe(want);
      ++calls;
      finite_results += std::isfinite(want) ? 1 : 0;
    }
  }
  EXPECT_GT(finite_results, calls / 2) << "the random data should mostly give finite results";
}

TEST(SgemmMatchesReference, RandomMatricesEveryLeadingDimensionEveryFpMode) {
  struct Shape { int m, n, k; };
  // The larger shapes are where blocked and vector kernels take over.
  const Shape shapes[] = {{1, 1, 1}, {2, 3, 4},    {7, 5, 3},    {16, 16, 1}, {33, 17, 9},
                          {64, 64, 64}, {130, 70, 90}, {4, 5, 0}, {3, 3, -2}};
  // Leading dimensions as offsets from the packed width: {lda, ldb, ldc}.
  struct Layout { const char *name; int lda_pad, ldb_pad, ldc_pad; int sign; bool zero_a_b, zero_c; };
  const Layout layouts[] = {
      {"packed", 0, 0, 0, 1, false, false},
      {"padded", 3, 1, 4, 1, false, false},
      {"descending", 2, 3, 0, -1, false, false},
      {"repeated_rows_of_a_and_b", 0, 0, 0, 1, true, false},  // lda = ldb = 0
      {"one_shared_row_of_c", 0, 0, 0, 1, false, true},       // ldc = 0
  };
  MixedValues values(2202);
  int finite_elements = 0, elements = 0;
  for (const FpMode &mode : all_fp_modes()) {
    const ScopedFpMode scoped(mode);
    for (const Shape s : shapes)
      for (const Layout &l : layouts) {
        const int lda = l.zero_a_b ? 0 : l.sign * (s.k + l.lda_pad);
        const int ldb = l.zero_a_b ? 0 : l.sign * (s.n + l.ldb_pad);
        const int ldc = l.zero_c ? 0 : l.sign * (s.n + l.ldc_pad);
        values.set_special_rate(0.25 / (2 * (s.k > 0 ? s.k : 0) + 1));
        StridedMatrix a(s.m, s.k, lda), b(s.k, s.n, ldb), c(s.m, s.n, ldc);
        values.fill(a);
        values.fill(b);
        values.fill(c);
        const float alpha = values.next(), beta = values.next();
        StridedMatrix want = c;
        reference_sgemm(s.m, s.n, s.k, alpha, a.data(), lda, b.data(), ldb, beta, want.data(), ldc);

        const unsigned controls = mxcsr_controls();
        zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.m, s.n, s.k, alpha, a.data(),
                              lda, b.data(), ldb, beta, c.data(), ldc);
        ASSERT_EQ(mxcsr_controls(), controls) << mode.name() << ": the call changed MXCSR controls";
        for (std::size_t i = 0; i < c.storage().size(); ++i) {
          ASSERT_TRUE(same_result(c.storage()[i], want.storage()[i]))
              << mode.name() << " " << s.m << "x" << s.n << "x" << s.k << " " << l.name << " alpha "
              << describe(alpha) << " beta " << describe(beta) << ": C storage[" << i << "] is "
              << describe(c.storage()[i]) << ", reference " << describe(want.storage()[i]);
          ++elements;
          finite_elements += std::isfinite(want.storage()[i]) ? 1 : 0;
        }
      }
  }
  EXPECT_GT(finite_elements, elements / 2) << "the random data should mostly give finite results";
}

}  // namespace
