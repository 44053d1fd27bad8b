// SPDX-License-Identifier: MIT
// Hand-checkable results of zelk_test_cblas_sgemm, the flags it never reads,
// the empty shapes and the gaps between rows.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "float_values.h"
#include "raw_flags_sgemm.h"
#include "reference_blas.h"
#include "strided_matrix.h"
#include "unit_values.h"
#include "zelk_test_cblas.h"

namespace {

using zelk_test::bits;
using zelk_test::describe;
using zelk_test::same_result;
using zelk_test::StridedMatrix;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kA22 = 0x1.000004p0f;  // 1 + 2^-22: kA22 * kA22 = 1 + 2^-21 + 2^-44 exactly

// A matrix argument: its storage and where element (0, 0) is in it.
struct Operand {
  std::vector<float> storage;
  std::size_t first;
  int ld;
  float *data() { return storage.empty() ? nullptr : storage.data() + first; }
};

Operand rows(std::vector<float> v, int ld) { return {std::move(v), 0, ld}; }
Operand unread() { return {{}, 0, 1}; }  // a null pointer: any read faults

struct SgemmCase {
  std::string name;
  int m, n, k;
  float alpha;
  Operand a, b;
  float beta;
  Operand c;
  std::vector<float> expected;  // the whole storage of C afterwards
};

std::vector<SgemmCase> sgemm_cases() {
  const Operand a2 = rows({1, 2, 3, 4}, 2), b2 = rows({5, 6, 7, 8}, 2), c2 = rows({1, 2, 3, 4}, 2);
  return {
      // alpha scales the old C and beta the sum: the usual update gives 32.
      {"alpha_scales_old_c", 1, 1, 1, 2, rows({1}, 1), rows({1}, 1), 3, rows({10}, 1), {23}},
      {"two_by_two_alpha_ten", 2, 2, 2, 10, a2, b2, 1, c2, {29, 42, 73, 90}},
      {"two_by_two_beta_ten", 2, 2, 2, 1, a2, b2, 10, c2, {191, 222, 433, 504}},
      // Row 1 lies two elements before row 0 in every matrix.
      {"negative_leading_dimensions", 2, 2, 2, 1, {{3, 4, 1, 2}, 2, -2}, {{7, 8, 5, 6}, 2, -2}, 1,
       {{3, 4, 1, 2}, 2, -2}, {46, 54, 20, 24}},
      // No terms: the sum is +0.0 and neither A nor B is read.
      {"empty_sum_k_zero", 2, 3, 0, 2, unread(), unread(), 3, rows({1, 2, 3, 4, 5, 6}, 3),
       {2, 4, 6, 8, 10, 12}},
      {"empty_sum_k_negative", 1, 1, -1, 2, unread(), unread(), 3, rows({10}, 1), {20}},
      {"empty_sum_k_most_negative", 1, 1, INT_MIN, 2, unread(), unread(), 3, rows({10}, 1), {20}},
      {"empty_sum_infinite_beta", 1, 2, 0, 1, unread(), unread(), kInf, rows({1, 0}, 2), {kNaN, kNaN}},
      {"empty_sum_nan_beta", 1, 1, 0, 1, unread(), unread(), kNaN, rows({1}, 1), {kNaN}},
      // beta * (+0.0) carries beta's sign into -0.0 + alpha * (-0.0).
      {"empty_sum_positive_zero_beta", 1, 1, 0, 1, unread(), unread(), 0.0f, rows({-0.0f}, 1), {0.0f}},
      {"empty_sum_positive_beta", 1, 1, 0, 1, unread(), unread(), 2, rows({-0.0f}, 1), {0.0f}},
      {"empty_sum_negative_zero_beta", 1, 1, 0, 1, unread(), unread(), -0.0f, rows({-0.0f}, 1), {-0.0f}},
      {"empty_sum_negative_beta", 1, 1, 0, 1, unread(), unread(), -3, rows({-0.0f}, 1), {-0.0f}},
      // Zero scalars are not shortcuts: 0 * inf and 0 * NaN are NaN.
      {"alpha_zero_reads_old_c", 1, 2, 1, 0, rows({1}, 1), rows({1, 1}, 2), 1, rows({kInf, kNaN}, 2),
       {kNaN, kNaN}},
      {"beta_zero_forms_sum", 1, 1, 1, 1, rows({0x1p100f}, 1), rows({0x1p100f}, 1), 0, rows({5}, 1),
       {kNaN}},
      // Products 1e8, 1, -1e8, 1 in increasing k: anything else gives 0 or 2.
      {"sum_in_increasing_k", 1, 1, 4, 0, rows({1e8f, 1, -1e8f, 1}, 4), rows({1, 1, 1, 1}, 1), 1,
       rows({0}, 1), {1}},
      {"sum_starts_at_positive_zero", 1, 1, 1, 1, rows({-0.0f}, 1), rows({1}, 1), 1, rows({-0.0f}, 1),
       {0.0f}},
      // Every product is rounded before the add that follows it: each fused
      // variant would leave 2^-21 + 2^-44.
      {"no_fused_multiply_add_in_sum", 1, 1, 2, 0, rows({-1, kA22}, 2), rows({1, kA22}, 1), 1,
       rows({0}, 1), {0x1p-21f}},
      {"no_fused_beta_times_sum", 1, 1, 1, -1, rows({1}, 1), rows({kA22}, 1), kA22, rows({1}, 1),
       {0x1p-21f}},
      {"no_fused_alpha_times_c", 1, 1, 1, kA22, rows({-1}, 1), rows({1}, 1), 1, rows({kA22}, 1),
       {0x1p-21f}},
  };
}

// Shown by name in test lists and failure messages.
void PrintTo(const SgemmCase &c, std::ostream *out) { *out << c.name; }

class SgemmKnownResult : public ::testing::TestWithParam<SgemmCase> {};

TEST_P(SgemmKnownResult, MatchesHandComputedValues) {
  SgemmCase c = GetParam();
  zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, c.m, c.n, c.k, c.alpha, c.a.data(),
                        c.a.ld, c.b.data(), c.b.ld, c.beta, c.c.data(), c.c.ld);
  ASSERT_EQ(c.c.storage.size(), c.expected.size());
  for (std::size_t i = 0; i < c.expected.size(); ++i)
    EXPECT_TRUE(same_result(c.c.storage[i], c.expected[i]))
        << "C storage[" << i << "] is " << describe(c.c.storage[i]) << ", expected "
        << describe(c.expected[i]);
}

INSTANTIATE_TEST_SUITE_P(Cases, SgemmKnownResult, ::testing::ValuesIn(sgemm_cases()),
                         [](const ::testing::TestParamInfo<SgemmCase> &info) { return info.param.name; });

// With no rows or no columns nothing is touched: A and B are null (any read
// faults) and C is either null or a sentinel that must survive, whatever K is.
TEST(SgemmEmpty, NoRowsOrNoColumnsTouchesNothing) {
  const int counts[] = {2, 0, -1, INT_MIN};
  for (const int m : counts)
    for (const int n : counts) {
      if (m > 0 && n > 0) continue;
      for (const int k : counts) {
        float c[4] = {7, 7, 7, 7};
        zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1, nullptr, 2,
                              nullptr, 2, 1, c, 2);
        zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1, nullptr, 2,
                              nullptr, 2, 1, nullptr, 2);
        for (const float e : c) EXPECT_EQ(e, 7.0f) << "M=" << m << " N=" << n << " K=" << k;
      }
    }
}

// Order, TransA and TransB are never read: every value, inside the
// enumerations or not, leaves the bits that RowMajor/NoTrans/NoTrans leaves.
// Shapes and leading dimensions differ, so a transposed read would differ.
TEST(SgemmFlags, OrderAndTransposesAreNeverRead) {
  struct Flags { int order, trans_a, trans_b; };
  const Flags flag_sets[] = {{CblasColMajor, CblasNoTrans, CblasNoTrans},
                             {CblasRowMajor, CblasTrans, CblasNoTrans},
                             {CblasRowMajor, CblasNoTrans, CblasConjTrans},
                             {CblasColMajor, CblasConjTrans, CblasTrans},
                             {0, 0, 0},
                             {-1, -1, -1},
                             {103, 110, 114},
                             {INT_MAX, INT_MIN, 7}};
  struct Shape { int m, n, k; };
  std::mt19937 rng(17);
  for (const Shape s : {Shape{3, 5, 7}, Shape{64, 64, 64}}) {
    StridedMatrix a(s.m, s.k, s.k + 1), b(s.k, s.n, s.n + 2), c0(s.m, s.n, s.n + 3);
    fill_unit_values(a, rng);
    fill_unit_values(b, rng);
    fill_unit_values(c0, rng);
    StridedMatrix expected = c0;
    zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.m, s.n, s.k, 0.5f, a.data(),
                          a.ld(), b.data(), b.ld(), 2.0f, expected.data(), expected.ld());
    for (const Flags f : flag_sets) {
      StridedMatrix c = c0;
      sgemm_with_raw_flags(f.order, f.trans_a, f.trans_b, s.m, s.n, s.k, 0.5f, a.data(), a.ld(),
                           b.data(), b.ld(), 2.0f, c.data(), c.ld());
      EXPECT_EQ(0, std::memcmp(c.storage().data(), expected.storage().data(),
                               c.storage().size() * sizeof(float)))
          << s.m << "x" << s.n << "x" << s.k << " with Order=" << f.order << " TransA=" << f.trans_a
          << " TransB=" << f.trans_b;
    }
  }
}

// Whatever lies between rows is neither read nor changed: gaps of A and B hold
// NaN, which would poison any sum that read them, and gaps of C hold a
// sentinel that must keep its bits. Leading dimensions of both signs.
TEST(SgemmRowGaps, AreNeitherReadNorChanged) {
  struct Shape { int m, n, k; };
  constexpr float kSentinel = -777.25f;
  std::mt19937 rng(29);
  for (const Shape s : {Shape{3, 4, 5}, Shape{64, 64, 64}, Shape{130, 70, 90}})
    for (const int sign : {1, -1}) {
      StridedMatrix a(s.m, s.k, sign * (s.k + 3), kNaN), b(s.k, s.n, sign * (s.n + 5), kNaN),
          c(s.m, s.n, sign * (s.n + 2), kSentinel);
      fill_unit_values(a, rng);
      fill_unit_values(b, rng);
      fill_unit_values(c, rng);
      StridedMatrix expected = c;
      zelk_test::reference_sgemm(s.m, s.n, s.k, 0.75f, a.data(), a.ld(), b.data(), b.ld(), 1.5f,
                                 expected.data(), expected.ld());
      zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.m, s.n, s.k, 0.75f, a.data(),
                            a.ld(), b.data(), b.ld(), 1.5f, c.data(), c.ld());
      int mismatches = 0;
      for (std::size_t i = 0; i < c.storage().size(); ++i)
        if (bits(c.storage()[i]) != bits(expected.storage()[i]) && ++mismatches <= 5)
          ADD_FAILURE() << s.m << "x" << s.n << "x" << s.k << " ld sign " << sign << ": C storage["
                        << i << "] is " << describe(c.storage()[i]) << ", expected "
                        << describe(expected.storage()[i]);
      EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
