// SPDX-License-Identifier: MIT
// Which kernel runs a call: the plain loop where storage overlaps or K <= 0;
// otherwise the CPU's features, as far as the build knows them already
// (build_features: a level build knows its level) and, where the call is
// large enough to pay for it, asked of the CPU; then the kernel by the shape
// of the product (select_kernel). The kernels are in kernels/;
// docs/kernels.md says how they work and when each is chosen.
#include "sgemm_dispatch.h"

#include <cstddef>
#include <cstdint>

#include "cpu_features.h"

namespace zelk {
namespace {

// Below this much work a call is not worth the CPUID check: it runs on what
// the build knows (kBuildFeatures). The work of a call is its multiply-adds,
// M*N*K, those of a single column counted half: with one column the wider
// kernels, bound by their transposes, gain least over SSE2.
// C's elements count nothing: every kernel loads, scales and stores them at
// about the same cost, so they pay for no check.
//
// The check is one CPUID, which traps under a hypervisor and costs 1.3 to
// 8 us on the hosts we measure. Costing P, checking loses
// (P + t_best) / t_sse2 against skipping, skipping t_sse2 / (P + t_best);
// the worse of the two over P from 1.3 to 8 us is least with checking where
// t_sse2^2 > (1.3 us + t_best)(8 us + t_best). kCpuidWork is where the
// bench's mid-size panel crosses that on a Zen 5 KVM guest, the 1.3 and 8 us
// hosts emulated (docs/performance.md#cpuid-work).
constexpr std::int64_t kCpuidWork = 1 << 16;

// A build that knows AVX (x86-64-v3) asks only for what its level leaves
// open: whether the core splits 256-bit operations (Zen and Zen+, where the
// 4-float kernels ran 1.07 to 1.8 times as fast as the 8-float ones), or has
// AVX-512 where no build for that level is installed. Asking costs the other
// CPUs (P + t) / t; at P = 8 us that stays within a quarter of the call from
// 32 us of work on, some 2^20 multiply-adds at the 8-float kernels' rate
// (docs/performance.md#split-question-work).
constexpr std::int64_t kSplitQuestionWork = 1 << 20;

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

// Row lanes or column lanes: whichever fills more of its lanes. Column lanes
// win where a row of C fills their vectors, N = 16 with AVX-512 and N = 8
// with AVX, and from N = 25, 13 and 4 on (AVX-512, AVX, SSE2); up to there
// one or two passes of the row-lane kernels cover C (the pass widths in
// sgemm_kernel.h). Row lanes need rows to fill theirs: at least half a
// vector of them, or more rows than C has columns. Crossovers measured against the
// other kernel of the same instruction set, at M = K = 1024 and at small M,
// on an AVX-512 Xeon (docs/performance.md#row-column-crossover).
bool rows_fill_more_lanes(int M, int N, int lanes) { return M >= lanes / 2 || M > N; }

// Where the core splits 256-bit operations (kSplitsWideVectors), every
// product goes to the kernels in 4-float vectors (kernels/avx_xmm/), which
// measured faster there than the 8-float ones or level with them: row lanes for
// N = 1, 2, 5 and 6, where the last vector of a row of C would hold 1 or 2
// columns of 4, column lanes otherwise. From M = K = 1024 on Zen 1
// (docs/performance.md#split-vector-choice). Other AVX CPUs keep the 8-float
// kernels.
bool split_avx_rows_win(int N) { return N == 1 || N == 2 || N == 5 || N == 6; }

// Tiny products, at most 2^12 multiply-adds (16^3) in sums of at most 16
// terms, take most of their time setting up (longer sums of narrow C go to
// the row lanes: 8x1x1024 ran 4 times as fast there as in 4-float column
// lanes). There the plain loop serves a single element of C and products of
// up to 32 multiply-adds (1x1x1 in 4 ns against 12 for the fastest kernel),
// and where the CPU has AVX, C of up to 12 columns goes to the 8-float
// kernels (4-float column lanes for up to 4 columns and fewer than 8 rows),
// whose blocks the 16-float ones would mostly leave empty: 8x8x8 in 29 ns
// against 103 in the AVX-512 row lanes. From every kernel at 1 to 16 rows
// and columns, Zen 5 (docs/performance.md#tiny-products).
constexpr std::int64_t kTinyWork = 1 << 12;
constexpr int kTinyDepth = 16;
constexpr std::int64_t kPlainLoopWork = 32;

}  // namespace

SgemmKernel select_kernel(unsigned features, int M, int N, int K) {
  // M * N first: with K at most kTinyDepth the product cannot overflow.
  const std::int64_t cells = std::int64_t{M} * N;
  const bool tiny = K <= kTinyDepth && cells * K <= kTinyWork;
  if (cells == 1 || (tiny && cells * K <= kPlainLoopWork)) return plain_loop;
  if (tiny && (features & kAvx) && N <= 12) {
    if (N > 4) return avx_column_kernel;
    return M < 8 ? avx_xmm_column_kernel : avx_row_kernel;
  }
  if (features & kAvx512) {
    // Up to two passes of the row lanes, but for the one vector of 16.
    const bool narrow = N < 16 || (N > 16 && N <= 2 * kAvx512RowPassColumns);
    return narrow && rows_fill_more_lanes(M, N, 16) ? avx512_row_kernel : avx512_column_kernel;
  }
  if (features & kSplitsWideVectors) {
    return split_avx_rows_win(N) && rows_fill_more_lanes(M, N, 4) ? avx_xmm_row_kernel
                                                                  : avx_xmm_column_kernel;
  }
  if (features & kAvx) {
    // One pass of the row lanes, but for the one vector of 8.
    const bool narrow = N < 8 || (N > 8 && N <= kAvxRowPassColumns);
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

bool worth_reading_cpuid(const SgemmArgs &a, unsigned known) {
  // AVX-512 leaves nothing to ask: no CPU with it splits 256-bit operations.
  if (known & kAvx512) return false;
  const std::int64_t threshold = (known & kAvx) ? kSplitQuestionWork : kCpuidWork;
  const std::int64_t cells = std::int64_t{a.M} * a.N;
  // Past 2^31 cells the work is large whatever K is (K <= 0 never gets
  // here from choose_kernel); below, cells * K fits in 64 bits.
  if (cells >= std::int64_t{1} << 31) return true;
  const std::int64_t work = cells * (a.K > 0 ? std::int64_t{a.K} : 0);
  return (a.N == 1 ? work / 2 : work) >= threshold;
}

SgemmKernel choose_kernel(const SgemmArgs &a) {
  // With K <= 0 no element of A or B is read, and either may be null; the
  // vector kernels would still form addresses of rows in them, which is
  // undefined from a null pointer. The plain loop forms none and scales C.
  if (a.K <= 0 || storage_overlaps(a)) return plain_loop;
  // Without the check, the CPU is known to have what the build was compiled
  // for: SSE2 at least.
  constexpr unsigned known = kBuildFeatures;
  return select_kernel(worth_reading_cpuid(a, known) ? cpu_features() : known, a.M, a.N, a.K);
}

}  // namespace zelk
