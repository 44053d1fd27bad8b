// SPDX-License-Identifier: MIT
// What a kernel may touch: only the elements of the rows. Rows that end (or
// begin) against an inaccessible page fault at the first access outside
// them, and row offsets beyond 32 bits must reach the intended rows.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "float_values.h"
#include "guarded_memory.h"
#include "kernels.h"

namespace zelk_test {
namespace {

struct Shape {
  int M, N, K;
};

std::string describe(const Shape &s) {
  return std::to_string(s.M) + "x" + std::to_string(s.N) + "x" + std::to_string(s.K);
}

// Copies rows x cols elements from (first, ld) into a dense row-major vector.
std::vector<float> dense_copy(const float *first, std::ptrdiff_t ld, int rows, int cols) {
  std::vector<float> out(static_cast<std::size_t>(rows) * cols + 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) out[static_cast<std::size_t>(r) * cols + c] = first[r * ld + c];
  return out;
}

// Compares (first, ld) with the dense reference result.
testing::AssertionResult same_elements(const float *first, std::ptrdiff_t ld,
                                       const std::vector<float> &want, int rows, int cols) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const float got = first[r * ld + c], expected = want[static_cast<std::size_t>(r) * cols + c];
      if (!same_result(got, expected))
        return testing::AssertionFailure() << "C(" << r << "," << c << "): got "
                                           << zelk_test::describe(got) << ", want "
                                           << zelk_test::describe(expected);
    }
  return testing::AssertionSuccess();
}

// Fills guarded A, B and C (s.M x s.K, s.K x s.N, s.M x s.N) from `values`,
// row by row, runs the kernel on them and the reference loop on dense
// copies: whether C then holds the reference's elements. A read or write
// outside the guarded rows faults first.
testing::AssertionResult guarded_product_matches(zelk::SgemmKernel kernel, const Shape &s,
                                                 GuardedMatrix &A, GuardedMatrix &B,
                                                 GuardedMatrix &C, FloatSource &values) {
  for (GuardedMatrix *m : {&A, &B, &C})
    for (int r = 0; r < m->rows(); ++r)
      for (int c = 0; c < m->cols(); ++c) m->at(r, c) = values.next();
  std::vector<float> a = dense_copy(A.data(), A.ld(), s.M, s.K),
                     b = dense_copy(B.data(), B.ld(), s.K, s.N),
                     want = dense_copy(C.data(), C.ld(), s.M, s.N);
  reference_sgemm(s.M, s.N, s.K, 0.5f, a.data(), s.K, b.data(), s.N, 2.0f, want.data(), s.N);
  kernel({s.M, s.N, s.K, 0.5f, A.data(), A.ld(), B.data(), B.ld(), 2.0f, C.data(), C.ld()});
  return same_elements(C.data(), C.ld(), want, s.M, s.N);
}

// Column counts around every vector width, panel and tile edge of the
// kernels; row counts around their block heights. The second part is for
// lanes across rows: M ending inside a vector of 4, 8 or 16 rows (whose
// padding lanes read the last row again, never past it), K ending inside a
// transpose, N around the passes of 8 and 12 columns.
const Shape kGuardedShapes[] = {{1, 1, 1},    {3, 5, 2},     {5, 7, 9},     {4, 4, 4},
                                {9, 17, 3},   {8, 16, 8},    {13, 31, 33},  {7, 33, 0},
                                {17, 63, 65}, {11, 100, 70}, {66, 129, 5},  {230, 33, 130},
                                {7, 48, 65},  {9, 64, 70},   {13, 65, 3},   {170, 112, 64},
                                {15, 1, 17},  {17, 2, 15},   {33, 3, 31},   {31, 12, 16},
                                {47, 13, 7},  {3, 8, 5},     {18, 9, 33},   {63, 24, 1},
                                {32, 1, 48},  {17, 1, 1022}};

class KernelBoundsTest : public KernelTest {};

// Each matrix with its rows on pages of their own (whole pages apart: the
// strides whose rows share cache sets) and dense, 0 or 3 elements of padding
// between rows, guarded at the first or last element (the other strides).
TEST_P(KernelBoundsTest, TouchesOnlyTheRowsOfGuardedMatrices) {
  std::mt19937 rng(5);
  const int kRowsOnPages = -1;
  for (const int pad : {kRowsOnPages, 0, 3})
    for (const Shape &s : kGuardedShapes)
      for (const Edge edge : {Edge::low, Edge::high})
        for (const bool descending : {false, true}) {
          auto guarded = [&](int rows, int cols) {
            return pad == kRowsOnPages ? GuardedMatrix(rows, cols, edge, descending)
                                       : GuardedMatrix(rows, cols, Dense{pad}, edge, descending);
          };
          GuardedMatrix A = guarded(s.M, s.K), B = guarded(s.K, s.N), C = guarded(s.M, s.N);
          FloatSource values(rng(), 0.01);
          ASSERT_TRUE(guarded_product_matches(kernel(), s, A, B, C, values))
              << describe(s) << (edge == Edge::low ? " low" : " high") << " edge"
              << (descending ? ", descending rows" : "")
              << (pad == kRowsOnPages ? ", rows on pages" : ", dense, pad " + std::to_string(pad));
        }
}

// One column, A's rows on pages of their own (so a multiple of 4 KiB
// apart), B's column and C dense: where the AVX-512 row lanes run classes of
// rows at different k, guards at either end of every row of A catch a read
// before k = 0 or past K - 1 by a class ahead or behind, or an idle one, and
// guards around C a class's lanes of C moved as a vector. One block of rows
// and a few, with K short of the stagger, past it, with a tail and without.
TEST_P(KernelBoundsTest, OneColumnTouchesOnlyTheRowsOfGuardedMatrices) {
  const Shape shapes[] = {{16, 1, 16}, {33, 1, 470}, {65, 1, 1000}, {32, 1, 224}};
  std::mt19937 rng(6);
  for (const Shape &s : shapes)
    for (const Edge edge : {Edge::low, Edge::high})
      for (const bool descending : {false, true}) {
        GuardedMatrix A(s.M, s.K, edge, descending), B(s.K, s.N, Dense{0}, edge),
            C(s.M, s.N, Dense{0}, edge, descending);
        FloatSource values(rng(), 0.01);
        ASSERT_TRUE(guarded_product_matches(kernel(), s, A, B, C, values))
            << describe(s) << (edge == Edge::low ? " low" : " high") << " edge"
            << (descending ? ", descending rows" : "");
      }
}

// One matrix at a time has rows INT_MAX elements apart, so row 2 lies about
// 2^32 elements from row 0: an offset formed in 32 bits wraps and reads or
// writes another row, or faults. The other two matrices are dense.
TEST_P(KernelBoundsTest, RowOffsetsBeyond32BitsReachTheirRows) {
  enum class Wide { A, B, C };
  struct Case {
    Wide wide;
    Shape shape;
    int sign;
  };
  // M = 9 and 17 take the kernels' packed path for B, M = 3 the direct one.
  const Case cases[] = {{Wide::A, {3, 37, 5}, 1},  {Wide::A, {3, 37, 5}, -1},
                        {Wide::B, {9, 37, 3}, 1},  {Wide::B, {3, 37, 3}, -1},
                        {Wide::B, {17, 20, 3}, -1}, {Wide::C, {3, 37, 5}, 1},
                        {Wide::C, {3, 37, 5}, -1}};
  std::mt19937 rng(8);
  for (const Case &c : cases) {
    const Shape &s = c.shape;
    const std::ptrdiff_t wide_ld = c.sign * std::ptrdiff_t{INT_MAX};
    const int wide_rows = c.wide == Wide::B ? s.K : s.M;
    const int wide_cols = c.wide == Wide::A ? s.K : s.N;
    SparseFloats storage(static_cast<std::size_t>(wide_rows - 1) * INT_MAX + wide_cols);
    float *wide_first = storage.data() + (c.sign < 0 ? static_cast<std::size_t>(wide_rows - 1) * INT_MAX : 0);

    FloatSource values(rng(), 0.0);
    std::vector<float> a(static_cast<std::size_t>(s.M) * s.K + 1), b(static_cast<std::size_t>(s.K) * s.N + 1),
        want(static_cast<std::size_t>(s.M) * s.N + 1);
    for (std::vector<float> *v : {&a, &b, &want})
      for (float &x : *v) x = values.next();

    // The kernel's operands: the wide one holds a copy of its dense values.
    const float *A = a.data(), *B = b.data();
    std::vector<float> c_dense = want;
    float *C = c_dense.data();
    std::ptrdiff_t lda = s.K, ldb = s.N, ldc = s.N;
    const std::vector<float> &source = c.wide == Wide::A ? a : c.wide == Wide::B ? b : want;
    for (int r = 0; r < wide_rows; ++r)
      for (int col = 0; col < wide_cols; ++col)
        wide_first[r * wide_ld + col] = source[static_cast<std::size_t>(r) * wide_cols + col];
    switch (c.wide) {
      case Wide::A: A = wide_first, lda = wide_ld; break;
      case Wide::B: B = wide_first, ldb = wide_ld; break;
      case Wide::C: C = wide_first, ldc = wide_ld; break;
    }

    reference_sgemm(s.M, s.N, s.K, 1.5f, a.data(), s.K, b.data(), s.N, -0.5f, want.data(), s.N);
    kernel()({s.M, s.N, s.K, 1.5f, A, lda, B, ldb, -0.5f, C, ldc});
    ASSERT_TRUE(same_elements(C, ldc, want, s.M, s.N))
        << "wide " << "ABC"[static_cast<int>(c.wide)] << " ld " << wide_ld << " " << describe(s);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelBoundsTest, testing::ValuesIn(all_kernels()), kernel_name);

}  // namespace
}  // namespace zelk_test
