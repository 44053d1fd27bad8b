#include "peak_probe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "aligned_floats.h"

namespace zelk_bench {
namespace {

// Steps per call, as many as in one k slice of our AVX-512 kernel: the A and
// B panels, (Rows + Vectors*16) * 64 floats, stay well inside a 32 KiB L1.
constexpr int kSteps = 64;

template <int Rows, int Vectors>
void time_probe(benchmark::State &state) {
  AlignedFloats a(kSteps * Rows, 11), b(kSteps * Vectors * kLanes, 12),
      out(Rows * Vectors * kLanes, 13);
  for (auto _ : state) {
    mul_add_block<Rows, Vectors>(a.data(), b.data(), kSteps, out.data());
    benchmark::ClobberMemory();
  }
  const double macs = double(kSteps) * Rows * Vectors * kLanes;
  state.counters["MAC"] = benchmark::Counter(macs, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::to_string(Rows) + " rows x " + std::to_string(Vectors) + " vectors");
}

// The register block of our AVX-512 kernel: rows of C by vectors of 16
// columns. Kept in step with the kernel so the ratio compares like with like.
constexpr int kKernelRows = 6;
constexpr int kKernelVectors = 4;

}  // namespace

void register_peak_probe() {
  if (!__builtin_cpu_supports("avx512f")) {
    std::fprintf(stderr, "probe: this CPU has no AVX-512, skipped\n");
    return;
  }
  // Timed like every other case, with the repetitions and interleaving of
  // the command line, so that the ratios compare like with like.
  benchmark::RegisterBenchmark("sgemm/probe/peak", time_probe<kKernelRows, kKernelVectors>);
}

}  // namespace zelk_bench
