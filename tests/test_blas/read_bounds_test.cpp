// SPDX-License-Identifier: MIT
// Exact read bounds. Vectors and matrix rows lie directly against
// inaccessible pages, on the low side or the high side, so that a read one
// element before element 0, past the last element or into the gap after a
// row faults and ends the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "float_values.h"
#include "guarded_memory.h"
#include "reference_blas.h"
#include "unit_values.h"
#include "zelk_test_cblas.h"

namespace {

using namespace zelk_test;

const char *name(Edge edge) { return edge == Edge::low ? "low" : "high"; }

// A guarded vector of n elements at stride inc, its storage exactly the span
// of addressed elements; returns the pointer to element 0.
float *place(GuardedFloats &storage, int n, int inc) {
  return inc < 0 ? storage.data() + static_cast<std::ptrdiff_t>(n - 1) * -inc : storage.data();
}

std::size_t span(int n, int inc) { return static_cast<std::size_t>((n - 1) * std::abs(inc) + 1); }

TEST(SdotReadBounds, ReadsOnlyTheAddressedElements) {
  struct Strides { int x, y; };
  // Unit strides take the four-at-a-time path; lengths up to 20 cover every
  // tail length after several groups.
  const Strides strides[] = {{1, 1}, {2, 1}, {1, -1}, {-3, 2}, {0, 1}, {-1, 0}};
  std::mt19937 rng(3);
  for (const Strides st : strides)
    for (int n = 1; n <= 20; ++n)
      for (const Edge ex : {Edge::low, Edge::high})
        for (const Edge ey : {Edge::low, Edge::high}) {
          GuardedFloats xs(span(n, st.x), ex), ys(span(n, st.y), ey);
          for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = unit_value(rng);
          for (std::size_t i = 0; i < ys.size(); ++i) ys[i] = unit_value(rng);
          const float *x = place(xs, n, st.x), *y = place(ys, n, st.y);
          const float got = zelk_test_cblas_sdot(n, x, st.x, y, st.y);
          const float want = reference_sdot(n, x, st.x, y, st.y);
          EXPECT_EQ(bits(got), bits(want)) << "N=" << n << " incX=" << st.x << " incY=" << st.y
                                           << " X against " << name(ex) << ", Y against " << name(ey);
        }
}

// Each row of A, B and C touches an inaccessible page; rows ascend or descend.
TEST(SgemmReadBounds, ReadsOnlyTheElementsOfEachRow) {
  struct Shape { int m, n, k; };
  const Shape shapes[] = {{1, 1, 1}, {3, 5, 7}, {5, 17, 3}, {16, 16, 16}, {64, 64, 64}, {130, 70, 90}};
  std::mt19937 rng(5);
  for (const Shape s : shapes)
    for (const bool descending : {false, true})
      for (const Edge ea : {Edge::low, Edge::high})
        for (const Edge eb : {Edge::low, Edge::high})
          for (const Edge ec : {Edge::low, Edge::high}) {
            GuardedMatrix a(s.m, s.k, ea, descending), b(s.k, s.n, eb, descending),
                c(s.m, s.n, ec, descending);
            // Packed copies for the reference.
            std::vector<float> pa, pb, pc;
            for (int i = 0; i < s.m; ++i)
              for (int k = 0; k < s.k; ++k) pa.push_back(a.at(i, k) = unit_value(rng));
            for (int k = 0; k < s.k; ++k)
              for (int j = 0; j < s.n; ++j) pb.push_back(b.at(k, j) = unit_value(rng));
            for (int i = 0; i < s.m; ++i)
              for (int j = 0; j < s.n; ++j) pc.push_back(c.at(i, j) = unit_value(rng));
            reference_sgemm(s.m, s.n, s.k, -0.5f, pa.data(), s.k, pb.data(), s.n, 1.25f, pc.data(), s.n);
            zelk_test_cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s.m, s.n, s.k, -0.5f,
                                  a.data(), static_cast<int>(a.ld()), b.data(), static_cast<int>(b.ld()),
                                  1.25f, c.data(), static_cast<int>(c.ld()));
            int mismatches = 0;
            for (int i = 0; i < s.m; ++i)
              for (int j = 0; j < s.n; ++j)
                mismatches += bits(c.at(i, j)) != bits(pc[static_cast<std::size_t>(i * s.n + j)]);
            EXPECT_EQ(mismatches, 0) << s.m << "x" << s.n << "x" << s.k
                                     << (descending ? " descending" : " ascending") << " A against "
                                     << name(ea) << ", B against " << name(eb) << ", C against "
                                     << name(ec);
          }
}

}  // namespace
