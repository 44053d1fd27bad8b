// SPDX-License-Identifier: MIT
#include "block_rate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "aligned_floats.h"
#include "cpu_features.h"

namespace zelk_bench {
namespace {

// Steps per call, as many as in one k slice of our AVX-512 kernel: the A and
// B panels, (Rows + Vectors*Lanes) * 64 floats, stay well inside a 32 KiB L1.
constexpr int kSteps = 64;

// The register blocks of our kernels, rows of C by vectors of columns: kept
// in step with avx512/column_lanes.cpp, avx/column_lanes.cpp and avx_xmm/column_lanes.cpp (the
// one a core that splits 256-bit operations runs) so that the ratio
// compares like with like.
struct Shape {
  int lanes, rows, vectors;
};
constexpr Shape kAvx512{16, 6, 4};
constexpr Shape kAvx{8, 6, 2};
constexpr Shape kAvxXmm{4, 4, 3};
constexpr int kMostFloats = 16 * 4 * kSteps;

bool has_avx512() { return __builtin_cpu_supports("avx512f"); }
bool splits_wide_vectors() { return (zelk::cpu_features() & zelk::kSplitsWideVectors) != 0; }

// Asked once: the feature check is a CPUID, microseconds under a hypervisor.
Shape shape() {
  static const Shape s = has_avx512() ? kAvx512 : splits_wide_vectors() ? kAvxXmm : kAvx;
  return s;
}

__attribute__((target("avx512f"))) void avx512_block(const float *a, const float *b, float *out) {
  mul_add_block<kAvx512.lanes, kAvx512.rows, kAvx512.vectors>(a, b, kSteps, out);
}

__attribute__((target("avx"))) void avx_block(const float *a, const float *b, float *out) {
  mul_add_block<kAvx.lanes, kAvx.rows, kAvx.vectors>(a, b, kSteps, out);
}

__attribute__((target("avx"))) void avx_xmm_block(const float *a, const float *b, float *out) {
  mul_add_block<kAvxXmm.lanes, kAvxXmm.rows, kAvxXmm.vectors>(a, b, kSteps, out);
}

void time_block(benchmark::State &state) {
  BlockRate block;
  for (auto _ : state) block.run(1);
  state.counters["MAC"] =
      benchmark::Counter(BlockRate::macs_per_call(), benchmark::Counter::kIsIterationInvariantRate);
  const Shape s = shape();
  state.SetLabel(std::to_string(s.rows) + " rows x " + std::to_string(s.vectors) + " vectors of " +
                 std::to_string(s.lanes));
}

}  // namespace

BlockRate::BlockRate() : a_(kSteps * 6, 11), b_(kMostFloats, 12), out_(kMostFloats, 13) {}

double BlockRate::macs_per_call() {
  const Shape s = shape();
  return double(kSteps) * s.rows * s.vectors * s.lanes;
}

// Each block's results are forced out to memory, so no call can be dropped.
void BlockRate::run(long calls) {
  const Shape s = shape();
  const auto block = s.lanes == kAvx512.lanes ? avx512_block
                     : s.lanes == kAvx.lanes  ? avx_block
                                              : avx_xmm_block;
  for (long i = 0; i < calls; ++i) {
    block(a_.data(), b_.data(), out_.data());
    benchmark::ClobberMemory();
  }
}

bool have_block_rate() { return __builtin_cpu_supports("avx"); }

void register_block_rate() {
  if (!have_block_rate()) {
    std::fprintf(stderr, "block rate: this CPU has no AVX, skipped\n");
    return;
  }
  // Timed like every other case, with the repetitions and interleaving of
  // the command line, so that the ratios compare like with like.
  benchmark::RegisterBenchmark("sgemm/block/rate", time_block);
}

}  // namespace zelk_bench
