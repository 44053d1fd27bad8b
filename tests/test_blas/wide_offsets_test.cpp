// SPDX-License-Identifier: MIT
// Element offsets beyond 32 bits. The vectors and matrices lie in sparse
// mappings of up to 16 GiB of address space, of which only the pages touched
// are backed. An offset formed in 32-bit arithmetic wraps (to a negative or a
// truncated value) and reads another element, or faults.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "float_values.h"
#include "guarded_memory.h"
#include "reference_blas.h"
#include "zelk_test_cblas.h"

namespace {

using namespace zelk_test;

constexpr int kTwoTo30 = 1 << 30;

// Elements needed for `count` steps of `stride` from element 0, and the index
// of element 0 (the top of the mapping when the stride is negative).
std::size_t extent(int count, int stride, int width = 1) {
  return static_cast<std::size_t>(count - 1) * static_cast<std::size_t>(std::llabs(stride)) +
         static_cast<std::size_t>(width);
}
std::size_t first_index(int count, int stride) {
  return stride < 0 ? static_cast<std::size_t>(count - 1) * static_cast<std::size_t>(std::llabs(stride)) : 0;
}

TEST(SdotWideOffsets, StridesReachBeyondTwoTo31Elements) {
  struct Case { const char *name; int n, inc; };
  const Case cases[] = {
      {"element_2^31", 3, kTwoTo30},               // X(2) at 2^31
      {"element_2^31_downward", 3, -kTwoTo30},     // from the top of the mapping down to 0
      {"element_2^32", 5, kTwoTo30},               // X(4) at 2^32: a 32-bit offset wraps to 0
      {"element_2^32_downward", 5, -kTwoTo30},
      {"stride_most_negative", 3, INT_MIN},        // X(2) 2^32 elements below X(0)
      {"stride_most_positive", 3, INT_MAX},
  };
  for (const Case &c : cases) {
    SparseFloats sparse(extent(c.n, c.inc));
    float *x = sparse.data() + first_index(c.n, c.inc);
    // Distinct values at the addressed elements, zeros everywhere else: any
    // other element read changes the sum.
    std::vector<float> y;
    for (int i = 0; i < c.n; ++i) {
      x[static_cast<std::ptrdiff_t>(i) * c.inc] = static_cast<float>(2 * i + 3);
      y.push_back(static_cast<float>(1 << (3 * i)));
    }
    const float want = reference_sdot(c.n, x, c.inc, y.data(), 1);
    ASSERT_NE(want, 0.0f);
    // The wide stride on either side of the call.
    EXPECT_EQ(bits(zelk_test_cblas_sdot(c.n, x, c.inc, y.data(), 1)), bits(want)) << c.name << " as X";
    EXPECT_EQ(bits(zelk_test_cblas_sdot(c.n, y.data(), 1, x, c.inc)), bits(want)) << c.name << " as Y";
  }
}

// A sparse matrix: elements set through at(), everything else zero.
class SparseMatrix {
 public:
  SparseMatrix(int rows, int cols, int ld)
      : storage_(extent(rows, ld, cols)), first_(storage_.data() + first_index(rows, ld)), ld_(ld) {}
  float *data() { return first_; }
  float &at(int r, int c) { return first_[static_cast<std::ptrdiff_t>(r) * ld_ + c]; }
  int ld() const { return ld_; }

 private:
  SparseFloats storage_;
  float *first_;
  int ld_;
};

TEST(SgemmWideOffsets, RowOffsetsBeyondTwoTo31Elements) {
  struct Case { const char *name; int m, n, k, lda, ldb, ldc; };
  // Five rows 2^30 apart put the last row at 2^32 elements; the 40 columns
  // are enough for vector kernels.
  const Case cases[] = {
      {"lda", 5, 40, 3, kTwoTo30, 40, 40},
      {"lda_downward", 5, 40, 3, -kTwoTo30, 40, 40},
      {"ldb", 2, 40, 5, 5, kTwoTo30, 40},
      {"ldb_downward", 2, 40, 5, 5, -kTwoTo30, 40},
      {"ldc", 5, 40, 3, 3, 40, kTwoTo30},
      {"ldc_downward", 5, 40, 3, 3, 40, -kTwoTo30},
      {"all_three", 5, 40, 5, kTwoTo30, kTwoTo30, kTwoTo30},
  };
  for (const Case &c : cases) {
    SparseMatrix a(c.m, c.k, c.lda), b(c.k, c.n, c.ldb), cm(c.m, c.n, c.ldc);
    std::vector<float> pa, pb, pc;  // packed copies for the reference
    for (int i = 0; i < c.m; ++i)
      for (int k = 0; k < c.k; ++k) pa.push_back(a.at(i, k) = static_cast<float>(i + 2 * k + 1));
    for (int k = 0; k < c.k; ++k)
      for (int j = 0; j < c.n; ++j) pb.push_back(b.at(k, j) = static_cast<float>((j % 7) - 3 + k));
    for (int i = 0; i < c.m; ++i)
      for (int j = 0; j < c.n; ++j) pc.push_back(cm.at(i, j) = static_cast<float>(i * c.n + j));
    reference_sgemm(c.m, c.n, c.k, 0.5f, pa.data(), c.k, pb.data(), c.n, 2.0f, pc.data(), c.n);
    zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, c.m, c.n, c.k, 0.5f, a.data(),
                          a.ld(), b.data(), b.ld(), 2.0f, cm.data(), cm.ld());
    int mismatches = 0;
    for (int i = 0; i < c.m; ++i)
      for (int j = 0; j < c.n; ++j)
        mismatches += bits(cm.at(i, j)) != bits(pc[static_cast<std::size_t>(i * c.n + j)]);
    EXPECT_EQ(mismatches, 0) << c.name;
  }
}

}  // namespace
