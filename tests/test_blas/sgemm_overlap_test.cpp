// SPDX-License-Identifier: MIT
// Overlapping storage: C shares elements with A, with B or with itself. The
// element-by-element order fixes the result (each element is written before
// the next is begun, and A and B are read afresh), so the library must leave
// exactly the memory that the reference loop leaves in an identical copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "float_values.h"
#include "reference_blas.h"
#include "unit_values.h"
#include "zelk_test_cblas.h"

namespace {

using namespace zelk_test;

// The example with C given as the very storage of A, and the same call with C
// in storage of its own.
TEST(SgemmOverlap, CGivenAsTheStorageOfA) {
  std::vector<float> a = {1, 2, 3, 4};
  const std::vector<float> b = {5, 6, 7, 8};
  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 2, 2, 2, 1, a.data(), 2, b.data(), 2,
                        1, a.data(), 2);
  EXPECT_EQ(a, (std::vector<float>{20, 138, 46, 312}));

  const std::vector<float> a_own = {1, 2, 3, 4};
  std::vector<float> c = {1, 2, 3, 4};
  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 2, 2, 2, 1, a_own.data(), 2, b.data(),
                        2, 1, c.data(), 2);
  EXPECT_EQ(c, (std::vector<float>{20, 24, 46, 54}));
}

// One block of storage holds all three matrices, each given by the offset of
// its element (0, 0) and its leading dimension.
struct OverlapCase {
  const char *name;
  int m, n, k;
  std::ptrdiff_t a_at, lda, b_at, ldb, c_at, ldc;
};

// Lowest and one-past-highest storage index a rows x cols matrix addresses.
std::pair<std::ptrdiff_t, std::ptrdiff_t> bounds(std::ptrdiff_t at, int rows, int cols, std::ptrdiff_t ld) {
  const std::ptrdiff_t last_row = at + (rows - 1) * ld;
  return {std::min(at, last_row), std::max(at, last_row) + cols};
}

void PrintTo(const OverlapCase &c, std::ostream *out) { *out << c.name; }

class SgemmOverlapMatchesReference : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(SgemmOverlapMatchesReference, LeavesTheSameMemory) {
  const OverlapCase c = GetParam();
  std::ptrdiff_t low = 0, high = 0;
  for (const auto &[lo, hi] : {bounds(c.a_at, c.m, c.k, c.lda), bounds(c.b_at, c.k, c.n, c.ldb),
                               bounds(c.c_at, c.m, c.n, c.ldc)}) {
    low = std::min(low, lo);
    high = std::max(high, hi);
  }
  ASSERT_EQ(low, 0) << "the case places a matrix before the start of the storage";

  std::mt19937 rng(41);
  std::vector<float> storage(static_cast<std::size_t>(high));
  for (float &e : storage) e = unit_value(rng);
  std::vector<float> expected = storage;
  // beta shrinks each new element, so chains of updates that feed on earlier
  // results stay finite and every element stays worth comparing.
  const float alpha = 0.5f, beta = 0.0625f;
  reference_sgemm(c.m, c.n, c.k, alpha, expected.data() + c.a_at, c.lda, expected.data() + c.b_at, c.ldb,
                  beta, expected.data() + c.c_at, c.ldc);
  ASSERT_TRUE(std::all_of(expected.begin(), expected.end(), [](float e) { return std::isfinite(e); }));
  ASSERT_NE(expected, storage);

  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, c.m, c.n, c.k, alpha,
                        storage.data() + c.a_at, static_cast<int>(c.lda), storage.data() + c.b_at,
                        static_cast<int>(c.ldb), beta, storage.data() + c.c_at, static_cast<int>(c.ldc));
  int mismatches = 0;
  for (std::size_t i = 0; i < storage.size(); ++i)
    if (bits(storage[i]) != bits(expected[i]) && ++mismatches <= 5)
      ADD_FAILURE() << "storage[" << i << "] is " << describe(storage[i]) << ", reference leaves "
                    << describe(expected[i]);
  EXPECT_EQ(mismatches, 0);
}

// Shapes of 64 and more reach the fast kernels, which must notice the
// overlap and leave these cases to the element-by-element loop.
INSTANTIATE_TEST_SUITE_P(
    Cases, SgemmOverlapMatchesReference,
    ::testing::Values(
        //            name                      m    n    k   a_at   lda   b_at   ldb   c_at  ldc
        OverlapCase{"c_is_a", 64, 64, 64, 0, 64, 4096, 64, 0, 64},
        OverlapCase{"c_is_a_wide_rows", 130, 90, 90, 0, 97, 12610, 90, 0, 97},
        OverlapCase{"c_is_b", 33, 17, 33, 0, 33, 1089, 17, 1089, 17},
        OverlapCase{"c_inside_b", 3, 3, 4, 20, 4, 0, 3, 3, 3},
        OverlapCase{"c_inside_b_shifted", 64, 64, 64, 0, 64, 4096, 64, 4096 + 64 * 20 + 5, 64},
        OverlapCase{"c_over_a_and_b", 8, 10, 10, 0, 10, 40, 10, 20, 10},
        OverlapCase{"c_rows_share_elements", 4, 6, 3, 0, 3, 12, 6, 40, 3},
        OverlapCase{"c_rows_share_elements_large", 70, 130, 20, 0, 20, 1400, 130, 4000, 65},
        OverlapCase{"c_rows_all_one_row", 5, 7, 3, 0, 3, 15, 7, 40, 0},
        OverlapCase{"c_rows_share_descending", 4, 6, 3, 0, 3, 12, 6, 40 + 9, -3},
        OverlapCase{"a_is_b_c_apart", 64, 64, 64, 0, 64, 0, 64, 4096, 64}),
    [](const ::testing::TestParamInfo<OverlapCase> &info) { return std::string(info.param.name); });

}  // namespace
