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

// The register block of our AVX-512 kernel: rows of C by vectors of 16
// columns. Kept in step with the kernel so the ratio compares like with like.
constexpr int kKernelRows = 6;
constexpr int kKernelVectors = 4;

void time_probe(benchmark::State &state) {
  PeakProbe probe;
  for (auto _ : state) probe.run(1);
  state.counters["MAC"] =
      benchmark::Counter(PeakProbe::macs_per_call(), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::to_string(kKernelRows) + " rows x " + std::to_string(kKernelVectors) +
                 " vectors");
}

}  // namespace

PeakProbe::PeakProbe()
    : a_(kSteps * kKernelRows, 11),
      b_(kSteps * kKernelVectors * kLanes, 12),
      out_(kKernelRows * kKernelVectors * kLanes, 13) {}

double PeakProbe::macs_per_call() { return double(kSteps) * kKernelRows * kKernelVectors * kLanes; }

// Each block's results are forced out to memory, so no call can be dropped.
void PeakProbe::run(long calls) {
  for (long i = 0; i < calls; ++i) {
    mul_add_block<kKernelRows, kKernelVectors>(a_.data(), b_.data(), kSteps, out_.data());
    benchmark::ClobberMemory();
  }
}

bool have_peak_probe() { return __builtin_cpu_supports("avx512f"); }

void register_peak_probe() {
  if (!have_peak_probe()) {
    std::fprintf(stderr, "probe: this CPU has no AVX-512, skipped\n");
    return;
  }
  // Timed like every other case, with the repetitions and interleaving of
  // the command line, so that the ratios compare like with like.
  benchmark::RegisterBenchmark("sgemm/probe/peak", time_probe);
}

}  // namespace zelk_bench
