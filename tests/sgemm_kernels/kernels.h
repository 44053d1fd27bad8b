/* SPDX-License-Identifier: MIT */
// The kernels under test, the CPU features each needs, and a comparison of
// one call with the reference loop.
#ifndef ZELK_TESTS_SGEMM_KERNELS_KERNELS_H
#define ZELK_TESTS_SGEMM_KERNELS_KERNELS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "float_values.h"
#include "fp_environment.h"
#include "reference_blas.h"
#include "strided_matrix.h"
#include "sgemm_kernel.h"

namespace zelk_test {

struct KernelInfo {
  const char *name;
  unsigned needs;  // zelk::CpuFeature bits
  zelk::SgemmKernel kernel;
};

inline const std::vector<KernelInfo> &all_kernels() {
  static const std::vector<KernelInfo> kernels = {
      {"plain_loop", 0, zelk::plain_loop},
      {"sse2_column", 0, zelk::sse2_column_kernel},
      {"avx_column", zelk::kAvx, zelk::avx_column_kernel},
      {"avx512_column", zelk::kAvx512, zelk::avx512_column_kernel},
      {"avx_xmm_column", zelk::kAvx, zelk::avx_xmm_column_kernel},
      {"sse2_row", 0, zelk::sse2_row_kernel},
      // AVX alone suffices; every CPU with AVX2 has it.
      {"avx_row", zelk::kAvx, zelk::avx_row_kernel},
      {"avx512_row", zelk::kAvx512, zelk::avx512_row_kernel},
      // The AVX-512 row lanes as they run where A streams from memory, which
      // only a matrix of 16 MiB would reach through avx512_row.
      {"avx512_row_streamed", zelk::kAvx512, zelk::avx512_streamed_row_kernel},
      {"avx_xmm_row", zelk::kAvx, zelk::avx_xmm_row_kernel},
  };
  return kernels;
}

inline void PrintTo(const KernelInfo &k, std::ostream *os) { *os << k.name; }

inline std::string kernel_name(const testing::TestParamInfo<KernelInfo> &info) {
  return info.param.name;
}

// Tests parameterised by kernel; kernels this CPU cannot run are skipped.
class KernelTest : public testing::TestWithParam<KernelInfo> {
 protected:
  void SetUp() override {
    const unsigned needs = GetParam().needs;
    if ((zelk::cpu_features() & needs) != needs)
      GTEST_SKIP() << GetParam().name << " needs CPU features this machine lacks";
  }
  zelk::SgemmKernel kernel() const { return GetParam().kernel; }
};

// Fills the operands' storage between rows and in a margin at both ends, so
// that a write outside the matrix shows: no computed value is this one.
constexpr float kUntouched = -1234.5f;
constexpr std::ptrdiff_t kMargin = 16;

// One call's operands. C's storage is copied per run, so the kernel and the
// reference start from the same state.
struct Problem {
  int M, N, K;
  float alpha, beta;
  StridedMatrix A, B, C;
  // a_line_offset: where A starts within a cache line (StridedMatrix).
  Problem(int m, int n, int k, std::ptrdiff_t lda, std::ptrdiff_t ldb, std::ptrdiff_t ldc,
          int a_line_offset = -1)
      : M(m), N(n), K(k), alpha(1), beta(1), A(m, k, lda, kUntouched, kMargin, a_line_offset),
        B(k, n, ldb, kUntouched, kMargin), C(m, n, ldc, kUntouched, kMargin) {}
  // A's elements from `values`, then B's, then C's, row by row; with
  // `scale`, A's and B's times scale and C's times its square.
  void fill(FloatSource &values) {
    for (StridedMatrix *m : {&A, &B, &C}) m->for_each_element([&](float &e) { e = values.next(); });
  }
  void fill(FloatSource &values, float scale) {
    A.for_each_element([&](float &e) { e = values.next() * scale; });
    B.for_each_element([&](float &e) { e = values.next() * scale; });
    C.for_each_element([&](float &e) { e = values.next() * scale * scale; });
  }
  std::string describe() const {
    return "M=" + std::to_string(M) + " N=" + std::to_string(N) + " K=" + std::to_string(K) +
           " lda=" + std::to_string(A.ld()) + " ldb=" + std::to_string(B.ld()) +
           " ldc=" + std::to_string(C.ld()) + " alpha=" + zelk_test::describe(alpha) +
           " beta=" + zelk_test::describe(beta);
  }
};

// Runs `kernel` and reference_sgemm, in the current floating-point
// environment, on copies of p.C, and compares C's whole storage: elements as
// same_result, everything around them bit for bit (kUntouched is no NaN). Also
// checks that the call leaves MXCSR's control bits alone.
inline testing::AssertionResult matches_reference(zelk::SgemmKernel kernel, const Problem &p) {
  StridedMatrix c_kernel = p.C, c_reference = p.C;
  const unsigned controls = mxcsr_controls();
  kernel({p.M, p.N, p.K, p.alpha, p.A.data(), p.A.ld(), p.B.data(), p.B.ld(), p.beta,
          c_kernel.data(), c_kernel.ld()});
  if (mxcsr_controls() != controls)
    return testing::AssertionFailure() << "MXCSR controls changed for " << p.describe();
  reference_sgemm(p.M, p.N, p.K, p.alpha, p.A.data(), p.A.ld(), p.B.data(), p.B.ld(), p.beta,
                  c_reference.data(), c_reference.ld());
  const std::vector<float> &got = c_kernel.storage(), &want = c_reference.storage();
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!same_result(got[i], want[i]))
      return testing::AssertionFailure()
             << "storage index " << i << ": got " << zelk_test::describe(got[i]) << ", want "
             << zelk_test::describe(want[i]) << " for " << p.describe();
  return testing::AssertionSuccess();
}

}  // namespace zelk_test

#endif
