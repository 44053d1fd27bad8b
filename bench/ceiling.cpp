// SPDX-License-Identifier: MIT
#include "ceiling.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <string>

#include "cpu_features.h"
#include "target_region.h"

namespace zelk_bench {
namespace {

// Steps per repeat: the operands of one call are kSteps rows of vectors,
// 6 KiB at most (12 vectors of 16 floats a step), well inside any L1.
constexpr int kSteps = 8;
// Enough chains to cover the add's latency times its pipes on every core we
// know of (4 cycles x 2 pipes on Intel's, 3 x 2 on Zen 3's): 24 of the 32
// zmm registers at 16 floats, 12 of the 16 registers at 8 and 4 floats,
// leaving room for the two multipliers and the products.
constexpr int kChains16 = 24;
constexpr int kChainsNarrow = 12;
// Repeats of the kSteps per call, so that a call lasts a microsecond or two.
constexpr int kRepeats = 64;

int chains(int lanes) { return lanes == 16 ? kChains16 : kChainsNarrow; }

}  // namespace
}  // namespace zelk_bench

// One region per instruction set, each with its own copy of the loop
// (ceiling_chains.h), so that every vector stays inside code compiled for
// it. The vector operations are the kernels' own. Where the CPU has AVX the 4-float loop is VEX-encoded, as the 4-float
// AVX kernel is (xmm_vex); the SSE2-encoded one (xmm) is timed for the SSE2
// kernel and for CPUs without AVX. The fused loops need FMA.
ZELK_TARGET_BEGIN("avx512f")
#include "kernels/avx512/vectors.h"
namespace zelk_bench {
namespace {
namespace zmm {
struct Ops : zelk::Avx512Vectors {
  static Vec fma(Vec a, Vec b, Vec c) { return _mm512_fmadd_ps(a, b, c); }
};
#include "ceiling_chains.h"
void run(const float *x, float *out) { chains_loop<kChains16, false>(x, out); }
void run_fused(const float *x, float *out) { chains_loop<kChains16, true>(x, out); }
}  // namespace zmm
}  // namespace
}  // namespace zelk_bench
ZELK_TARGET_END

ZELK_TARGET_BEGIN("avx")
#include "kernels/avx/vectors.h"
namespace zelk_bench {
namespace {
namespace ymm {
struct Ops : zelk::AvxVectors {};
#include "ceiling_chains.h"
void run(const float *x, float *out) { chains_loop<kChainsNarrow, false>(x, out); }
}  // namespace ymm
}  // namespace
}  // namespace zelk_bench
ZELK_TARGET_END

ZELK_TARGET_BEGIN("avx,fma")
namespace zelk_bench {
namespace {
namespace ymm_fused {
struct Ops : ymm::Ops {
  static Vec fma(Vec a, Vec b, Vec c) { return _mm256_fmadd_ps(a, b, c); }
};
#include "ceiling_chains.h"
void run(const float *x, float *out) { chains_loop<kChainsNarrow, true>(x, out); }
}  // namespace ymm_fused
}  // namespace
}  // namespace zelk_bench
ZELK_TARGET_END

ZELK_TARGET_BEGIN("sse2")
#include "kernels/sse2/vectors.h"
namespace zelk_bench {
namespace {
namespace xmm {
struct Ops : zelk::Sse2Vectors {};
#include "ceiling_chains.h"
void run(const float *x, float *out) { chains_loop<kChainsNarrow, false>(x, out); }
}  // namespace xmm
}  // namespace
}  // namespace zelk_bench
ZELK_TARGET_END

ZELK_TARGET_BEGIN("avx")
namespace zelk_bench {
namespace {
namespace xmm_vex {
struct Ops : xmm::Ops {};
#include "ceiling_chains.h"
void run(const float *x, float *out) { chains_loop<kChainsNarrow, false>(x, out); }
}  // namespace xmm_vex
}  // namespace
}  // namespace zelk_bench
ZELK_TARGET_END

ZELK_TARGET_BEGIN("avx,fma")
namespace zelk_bench {
namespace {
namespace xmm_fused {
struct Ops : xmm::Ops {
  static Vec fma(Vec a, Vec b, Vec c) { return _mm_fmadd_ps(a, b, c); }
};
#include "ceiling_chains.h"
void run(const float *x, float *out) { chains_loop<kChainsNarrow, true>(x, out); }
}  // namespace xmm_fused
}  // namespace
}  // namespace zelk_bench
ZELK_TARGET_END

namespace zelk_bench {
namespace {

void time_ceiling(benchmark::State &state, int lanes, bool fused) {
  Ceiling ceiling(lanes, fused);
  for (auto _ : state) ceiling.run(1);
  state.counters["MAC"] =
      benchmark::Counter(ceiling.macs_per_run(), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::to_string(chains(lanes)) + " chains of " + std::to_string(lanes) +
                 (fused ? ", fused" : ", multiply then add"));
}

}  // namespace

Ceiling::Ceiling(int lanes, bool fused, bool sse2_encoded)
    : lanes_(lanes),
      fused_(fused),
      vex_(!sse2_encoded && (zelk::cpu_features() & zelk::kAvx) != 0),
      x_(kSteps * kChains16 * 16, 21), out_(kChains16 * 16, 22) {}

double Ceiling::macs_per_run() const {
  return double(kRepeats) * kSteps * chains(lanes_) * lanes_;
}

// Each call's sums are forced out to memory, so no call can be dropped.
void Ceiling::run(long calls) {
  using Loop = void (*)(const float *, float *);
  const Loop loop = lanes_ == 16 ? (fused_ ? zmm::run_fused : zmm::run)
                    : lanes_ == 8 ? (fused_ ? ymm_fused::run : ymm::run)
                    : fused_      ? xmm_fused::run
                    : vex_        ? xmm_vex::run
                                  : xmm::run;
  for (long i = 0; i < calls; ++i) {
    loop(x_.data(), out_.data());
    benchmark::ClobberMemory();
  }
}

std::vector<int> ceiling_widths() {
  std::vector<int> widths;
  const unsigned f = zelk::cpu_features();
  if (f & zelk::kAvx512) widths.push_back(16);
  if (f & zelk::kAvx) widths.push_back(8);
  widths.push_back(4);
  return widths;
}

bool have_fused_ceiling() { return __builtin_cpu_supports("fma"); }

int dispatch_width() {
  const unsigned f = zelk::cpu_features();
  if (f & zelk::kAvx512) return 16;
  if (f & zelk::kSplitsWideVectors) return 4;
  return f & zelk::kAvx ? 8 : 4;
}

void register_ceilings() {
  for (const int lanes : ceiling_widths()) {
    benchmark::RegisterBenchmark(("ceiling/mul_add/" + std::to_string(lanes)).c_str(),
                                 [lanes](benchmark::State &s) { time_ceiling(s, lanes, false); });
    if (have_fused_ceiling())
      benchmark::RegisterBenchmark(("ceiling/fma/" + std::to_string(lanes)).c_str(),
                                   [lanes](benchmark::State &s) { time_ceiling(s, lanes, true); });
  }
}

}  // namespace zelk_bench
