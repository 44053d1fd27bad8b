// SPDX-License-Identifier: MIT
// Hand-checkable results of zelk_test_cblas_sdot. Each case is chosen so that
// another order of additions, a fused multiply-add, a sum seeded with the
// first product or a wrong element address gives a different value.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "float_values.h"
#include "zelk_test_cblas.h"

namespace {

using zelk_test::bits;
using zelk_test::describe;
using zelk_test::same_result;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kBig = 1e8f;           // exact; neighbours are 8 apart, so kBig + 1 == kBig
constexpr float kA12 = 0x1.001p0f;     // 1 + 2^-12: kA12 * kA12 is a tie that rounds to 1 + 2^-11
constexpr float kTwoToMinus11 = 0x1p-11f;

// A vector's storage and where element 0 is in it.
struct Vector {
  std::vector<float> storage;
  std::size_t first;
  int inc;
  const float *data() const { return storage.data() + first; }
};

Vector packed(std::vector<float> v) { return {std::move(v), 0, 1}; }
Vector strided(std::vector<float> v, int inc) { return {std::move(v), 0, inc}; }
// Element 0 is the last value of the storage and the elements step downward.
Vector downward(std::vector<float> v, int inc = -1) {
  const std::size_t last = v.size() - 1;
  return {std::move(v), last, inc};
}
Vector ones(int n) { return packed(std::vector<float>(static_cast<std::size_t>(n), 1.0f)); }

struct SdotCase {
  std::string name;
  int n;
  Vector x, y;
  float expected;
};

std::vector<SdotCase> sdot_cases() {
  return {
      // Order of additions: the products are 1e8, 1, -1e8, 1. Only strictly
      // sequential addition from +0.0 gives 1 (reverse: 0, pairs: 0 or 2,
      // a double accumulator: 2).
      {"four_at_once_in_index_order", 4, packed({kBig, 1, -kBig, 1}), ones(4), 1.0f},
      {"two_groups_in_index_order", 8, packed({kBig, 1, 1, 1, -kBig, 1, 1, 1}), ones(8), 3.0f},
      {"group_then_tail", 5, packed({kBig, 1, -kBig, 1, 1}), ones(5), 2.0f},
      {"tail_only", 3, packed({kBig, 1, -kBig}), ones(3), 0.0f},
      {"stride_two_skips_between", 4, strided({kBig, 7, 1, 7, -kBig, 7, 1}, 2), ones(4), 1.0f},
      // Reading a negative-stride vector from the far end of its storage (the
      // reference BLAS rule) would give 0 here.
      {"x_steps_down_from_pointer", 4, downward({1, -kBig, 1, kBig}), ones(4), 1.0f},
      {"both_step_down_from_pointer", 4, downward({1, -kBig, 1, kBig}), downward({2, 1, 1, 1}), 2.0f},
      {"x_steps_down_by_three", 4, downward({1, 9, 9, -kBig, 9, 9, 1, 9, 9, kBig}, -3), ones(4), 1.0f},
      {"unit_x_with_stride_two_y", 5, packed({kBig, 1, -kBig, 1, 1}),
       strided({1, 9, 1, 9, 1, 9, 1, 9, 1}, 2), 2.0f},
      {"x_stride_zero", 3, strided({2}, 0), packed({1, 2, 3}), 12.0f},
      {"y_stride_zero", 3, packed({1, 2, 3}), strided({2}, 0), 12.0f},
      // Products rounded before the add: a fused multiply-add keeps the
      // 2^-24 that rounding the product drops.
      {"product_rounded_one_by_one", 2, packed({-1, kA12}), packed({1, kA12}), kTwoToMinus11},
      {"product_rounded_four_at_once", 4, packed({-1, kA12, 0, 0}), packed({1, kA12, 0, 0}),
       kTwoToMinus11},
      {"product_rounded_strided", 2, strided({-1, 5, kA12}, 2), packed({1, kA12}), kTwoToMinus11},
      // The sum starts at +0.0: products of -0.0 leave +0.0.
      {"negative_zero_product", 1, packed({-1}), packed({0}), 0.0f},
      {"negative_zero_products_four_at_once", 4, packed({-1, -1, -1, -1}), packed({0, 0, 0, 0}), 0.0f},
      {"negative_zero_products_group_and_tail", 5, packed({-1, -1, -1, -1, -1}),
       packed({0, 0, 0, 0, 0}), 0.0f},
      {"negative_zero_products_strided", 2, strided({-1, 4, -1}, 2), packed({0, 0}), 0.0f},
      // Exceptional values come back in the result.
      {"nan_in_group", 4, packed({1, kNaN, 1, 1}), ones(4), kNaN},
      {"nan_in_tail", 7, packed({1, 1, 1, 1, 1, 1, kNaN}), ones(7), kNaN},
      {"nan_read_last_downward", 3, downward({kNaN, 1, 1}), ones(3), kNaN},
      {"infinity_times_zero", 2, packed({kInf, 1}), packed({0, 1}), kNaN},
      {"opposite_infinities", 2, packed({kInf, -kInf}), ones(2), kNaN},
      {"sum_overflows", 2, packed({3e38f, 3e38f}), ones(2), kInf},
      {"product_overflows_and_stays", 3, packed({1e30f, 1, -5}), packed({1e30f, 1, 1}), kInf},
      {"negative_overflow_in_group", 4, packed({-3e38f, -3e38f, 1, 1}), ones(4), -kInf},
  };
}

// Shown by name in test lists and failure messages.
void PrintTo(const SdotCase &c, std::ostream *out) { *out << c.name; }

class SdotKnownResult : public ::testing::TestWithParam<SdotCase> {};

TEST_P(SdotKnownResult, MatchesHandComputedValue) {
  const SdotCase &c = GetParam();
  const float got = zelk_test_cblas_sdot(c.n, c.x.data(), c.x.inc, c.y.data(), c.y.inc);
  // Bit comparison: +0.0 and -0.0 differ.
  EXPECT_TRUE(same_result(got, c.expected)) << "got " << describe(got) << ", expected "
                                            << describe(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SdotKnownResult, ::testing::ValuesIn(sdot_cases()),
                         [](const ::testing::TestParamInfo<SdotCase> &info) { return info.param.name; });

// An empty count returns +0.0 before touching either vector: null pointers
// would fault on any read.
TEST(SdotEmpty, GivesPositiveZeroWithoutReading) {
  for (const int n : {0, -1, -2, INT_MIN})
    for (const int inc : {1, 0, -1, INT_MAX, INT_MIN}) {
      const float got = zelk_test_cblas_sdot(n, nullptr, inc, nullptr, inc);
      EXPECT_EQ(bits(got), 0u) << "N=" << n << " inc=" << inc << ": " << describe(got);
    }
}

}  // namespace
