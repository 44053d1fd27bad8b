#include "sgemm_dispatch.h"

#include <cstddef>
#include <cstdint>

#include "cpu_features.h"

namespace zelk {
namespace {

// Below this much work a call is not worth asking the CPU for its features:
// it runs on what every x86-64 CPU has (select_kernel(0, M, N)). The work
// of a call is M*N*(K + kElementWork): loading, scaling and storing an
// element of C costs the SSE2 kernel about as much as 4 multiply-adds
// (64x64x4 took 2.6 ns an element, 32^3 0.31 ns a multiply-add).
//
// The CPUID check is one CPUID, which traps under a hypervisor: 1.9 to 3.2 us on
// the 2 GHz Xeon KVM guest we measure on (it varies with the load), 8 us on
// another host. With the check costing P, skipping it pays up to the
// break-even W = P / (1/r_sse2 - 1/r_best), r the kernels' rates at these
// sizes. Measured on that guest (bench/run.sh --benchmark_filter=^cpuid/,
// paired rounds, the 8 us host emulated by spinning after the check), 32^3
// ran in 6.0 us on SSE2 and in 2.0 us on AVX-512 once checked: break-even
// near 16000 multiply-adds at 2 us and 66000 at 8 us, in line with the
// rounds (checked and unchecked equal between 24^3 and 28^3 at 2 us, between
// 32^3 and 40^3 at 8 us). 2^15 is the geometric mean of the two, where the
// worst loss against the better choice is about the same on either host:
// over squares and thin shapes from 16^3 to 128^3, with the row-lane
// kernels for narrow C, at most 1.8x at 2 us (128x1x128 left unchecked) and
// 1.7x at 8 us (32^3 checked, 1.0x to 1.7x over five runs: the rounds are
// noisy).
constexpr std::int64_t kCpuidWork = 1 << 15;
constexpr std::int64_t kElementWork = 4;

// Byte range [low, high) holding every element (r, c), r < rows, c < cols,
// at first + r*ld + c; ld may have either sign.
struct Span {
  std::uintptr_t low, high;
};

Span span(const float *first, int rows, int cols, std::ptrdiff_t ld) {
  const std::ptrdiff_t last_row = static_cast<std::ptrdiff_t>(rows - 1) * ld;
  const std::ptrdiff_t low = last_row < 0 ? last_row : 0;
  const std::ptrdiff_t high = (last_row > 0 ? last_row : 0) + cols;
  // Unsigned arithmetic: an offset below the pointer wraps as intended.
  const auto base = reinterpret_cast<std::uintptr_t>(first);
  return {base + static_cast<std::uintptr_t>(low) * sizeof(float),
          base + static_cast<std::uintptr_t>(high) * sizeof(float)};
}

bool intersect(Span x, Span y) { return x.low < y.high && y.low < x.high; }

// Row lanes or column lanes: whichever fills more of its lanes, as measured
// (single core, M = K = 1024 and small M at K = 1024, against the other
// kernel of the same instruction set). Column lanes win where a row of C
// fills their vectors, N = 16 with AVX-512 and N = 8 with AVX, and from
// N = 25, 13 and 4 on (AVX-512, AVX, SSE2); up to there the passes of the
// row-lane kernels, 12 columns and 8 on SSE2, cover C in one or two. Row lanes need rows to fill
// theirs: at least half a vector of them, or more rows than C has columns.
bool rows_fill_more_lanes(int M, int N, int lanes) { return M >= lanes / 2 || M > N; }

// Where the core splits 256-bit operations (kSplitsWideVectors), every
// product goes to the kernels in 4-float vectors, which measured faster on
// Zen 1 than the 8-float ones (avx_xmm/column_lanes.cpp, avx_xmm/row_lanes.cpp):
// row lanes for N = 1, 2, 5 and 6, where the last vector of a row of C would
// hold 1, 2, 1 or 2 columns of 4, column lanes otherwise. Measured at
// M = K = 1024 on that Zen 1 (EPYC, KVM guest, one core), 150 interleaved
// rounds, multiply-adds per ns, row lanes / column lanes: N = 2 5.9 / 4.5,
// N = 3 6.5 / 6.7, N = 5 8.7 / 7.6, N = 6 8.9 / 8.6, N = 9 9.2 / 10.1; at
// N = 4, 7, 8, 10-12 column lanes led by 15-35%. At N = 1 (41 rounds, A
// aligned) 5.5 against 3.4 for 8-float row lanes and 2.3 for column lanes
// at 1024 x 1 x 1024, 5.5 against 4.1 at 256 x 1 x 256. Column lanes in
// 4-float vectors against 8-float ones (21 rounds, 5 for 1024^3): 12.2
// against 8.2 at 1024 x 20 x 1024, 12.4 against 10.7 at 1024 x 32 x 1024,
// 12.9 against 7.2 at 256^3, 10.9 against 10.1 at 1024^3, level at
// 1024 x 16 x 1024. Other AVX CPUs keep the 8-float kernels, whose
// crossovers were measured on an AVX-512 Xeon.
bool split_avx_rows_win(int N) { return N == 1 || N == 2 || N == 5 || N == 6; }

}  // namespace

SgemmKernel select_kernel(unsigned features, int M, int N) {
  if (features & kAvx512) {
    const bool narrow = N < 16 || (N > 16 && N <= 24);
    return narrow && rows_fill_more_lanes(M, N, 16) ? avx512_row_kernel : avx512_column_kernel;
  }
  if (features & kSplitsWideVectors) {
    return split_avx_rows_win(N) && rows_fill_more_lanes(M, N, 4) ? avx_xmm_row_kernel
                                                                  : avx_xmm_column_kernel;
  }
  if (features & kAvx) {
    const bool narrow = N < 8 || (N > 8 && N <= 12);
    return narrow && rows_fill_more_lanes(M, N, 8) ? avx_row_kernel : avx_column_kernel;
  }
  return N < 4 && rows_fill_more_lanes(M, N, 4) ? sse2_row_kernel : sse2_column_kernel;
}

bool storage_overlaps(const SgemmArgs &a) {
  const std::ptrdiff_t ldc = a.ldc < 0 ? -a.ldc : a.ldc;
  if (a.M > 1 && ldc < a.N) return true;
  if (a.K <= 0) return false;  // A and B are not read
  const Span c = span(a.C, a.M, a.N, a.ldc);
  return intersect(c, span(a.A, a.M, a.K, a.lda)) || intersect(c, span(a.B, a.K, a.N, a.ldb));
}

bool worth_reading_cpuid(const SgemmArgs &a) {
  // M*N fits in 64 bits; it is multiplied only once it is known small.
  const std::int64_t cells = std::int64_t{a.M} * a.N;
  if (cells >= kCpuidWork) return true;
  return cells * ((a.K > 0 ? std::int64_t{a.K} : 0) + kElementWork) >= kCpuidWork;
}

SgemmKernel choose_kernel(const SgemmArgs &a) {
  // With K <= 0 no element of A or B is read, and either may be null; the
  // vector kernels would still form addresses of rows in them, which is
  // undefined from a null pointer. The plain loop forms none and scales C.
  if (a.K <= 0 || storage_overlaps(a)) return plain_loop;
  // Without the check, the CPU is known to have what every x86-64 CPU has: SSE2.
  return select_kernel(worth_reading_cpuid(a) ? cpu_features() : 0, a.M, a.N);
}

}  // namespace zelk
