// SPDX-License-Identifier: MIT
#include "cpuid_cost_bench.h"

#include <benchmark/benchmark.h>
#include <cpuid.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "aligned_floats.h"
#include "paired_rounds.h"
#include "cpu_features.h"
#include "sgemm_dispatch.h"

namespace zelk_bench {
namespace {

using Clock = std::chrono::steady_clock;
using Nanoseconds = std::chrono::duration<double, std::nano>;

// One CPUID, the instruction a feature check cannot do without: under a
// hypervisor it traps, and its cost is what the dispatch weighs against the
// work of small products.
void time_cpuid_leaf1(benchmark::State &state) {
  for (auto _ : state) {
    unsigned eax, ebx, ecx, edx;
    __cpuid(1, eax, ebx, ecx, edx);
    benchmark::DoNotOptimize(ecx);
  }
}

void time_cpu_features(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(zelk::cpu_features());
}

// The check's cost on two other hosts we have measured: one where CPUID
// traps more dearly, emulated by spinning for the difference after the check
// here; one where it costs less than here (Zen 3), emulated by spinning for
// its cost in place of the check, the features read before the rounds (so
// without the trap's after-effects on the kernel, which the column for this
// host shows).
constexpr double kSlowHostCheckNs = 8000;
constexpr double kFastHostCheckNs = 1300;

void spin_for(double ns) {
  const Clock::time_point until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(Nanoseconds(ns));
  while (Clock::now() < until) {
  }
}

// What one check costs here, now: the median of a few hundred.
double check_ns_here() {
  std::vector<double> took;
  for (int i = 0; i < 301; ++i) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(zelk::cpu_features());
    took.push_back(Nanoseconds(Clock::now() - start).count());
  }
  return median(took);
}

// Mid-sized products, where skipping the check may or may not pay: squares
// and thin shapes from 2^12 to 2^21 multiply-adds, several near the
// break-even.
struct MidShape {
  int M, N, K;
};
const MidShape kMidShapes[] = {
    {16, 16, 16},  {20, 20, 20},   {24, 24, 24}, {28, 28, 28},  {32, 32, 32},   {40, 40, 40},
    {48, 48, 48},  {64, 64, 64},   {96, 96, 96}, {128, 128, 128},
    {1, 128, 128}, {1, 256, 256},  {64, 1, 256}, {128, 1, 128}, {256, 1, 256},  {128, 2, 64},
    {256, 2, 128}, {64, 4, 64},    {128, 4, 256}, {64, 8, 64},  {256, 8, 64},   {48, 12, 48},
    {96, 12, 96},  {64, 64, 4},    {128, 128, 4}};

std::string label(const MidShape &s) {
  return std::to_string(s.M) + "x" + std::to_string(s.N) + "x" + std::to_string(s.K);
}

struct Call {
  explicit Call(const MidShape &s)
      : A(std::size_t(s.M) * s.K, 1), B(std::size_t(s.K) * s.N, 2), C(std::size_t(s.M) * s.N, 3),
        args{s.M, s.N, s.K, 0.5f, A.data(), s.K, B.data(), s.N, 1.0f, C.data(), s.N} {}
  AlignedFloats A, B, C;
  zelk::SgemmArgs args;
};

// Paired rounds of the dispatch's two choices for one shape: the kernel it
// takes without the check (select_kernel(0, M, N, K)) against the check and the
// kernel it finds, here and on the two emulated hosts. Reported: medians of
// each time, of the per-round ratio checked/skipped for each host, and
// whether the library reads CPUID for this shape.
void time_cpuid_choice(benchmark::State &state, const MidShape &s) {
  Call skipped(s), checked(s), checked_slow(s), checked_fast(s);
  const double pad_ns = std::max(0.0, kSlowHostCheckNs - check_ns_here());
  const unsigned features = zelk::cpu_features();
  std::vector<double> t_skipped, t_here, t_slow, t_fast, r_here, r_slow, r_fast;
  // With `check`, the check and `pad` ns after it; without, `pad` ns in its
  // place and the features read before.
  auto timed = [features](Call &call, double pad, bool check) {
    const Clock::time_point start = Clock::now();
    const unsigned found = check ? zelk::cpu_features() : features;
    spin_for(pad);
    const zelk::SgemmKernel kernel =
        zelk::select_kernel(found, call.args.M, call.args.N, call.args.K);
    kernel(call.args);
    benchmark::ClobberMemory();
    return Nanoseconds(Clock::now() - start).count();
  };
  auto timed_skipped = [](Call &call) {
    const Clock::time_point start = Clock::now();
    zelk::select_kernel(0, call.args.M, call.args.N, call.args.K)(call.args);
    benchmark::ClobberMemory();
    return Nanoseconds(Clock::now() - start).count();
  };
  bool reverse = false;
  for (auto _ : state) {
    double a, b, c, d;
    if (reverse) {
      d = timed(checked_fast, kFastHostCheckNs, false);
      c = timed(checked_slow, pad_ns, true);
      b = timed(checked, 0, true);
      a = timed_skipped(skipped);
    } else {
      a = timed_skipped(skipped);
      b = timed(checked, 0, true);
      c = timed(checked_slow, pad_ns, true);
      d = timed(checked_fast, kFastHostCheckNs, false);
    }
    reverse = !reverse;
    t_skipped.push_back(a);
    t_here.push_back(b);
    t_slow.push_back(c);
    t_fast.push_back(d);
    r_here.push_back(b / a);
    r_slow.push_back(c / a);
    r_fast.push_back(d / a);
  }
  state.counters["macs"] = double(s.M) * s.N * s.K;
  state.counters["skipped_us"] = median(t_skipped) / 1e3;
  state.counters["checked_here_us"] = median(t_here) / 1e3;
  state.counters["checked_8us_us"] = median(t_slow) / 1e3;
  state.counters["checked_1.3us_us"] = median(t_fast) / 1e3;
  state.counters["here_over_skipped"] = median(r_here);
  state.counters["8us_over_skipped"] = median(r_slow);
  state.counters["1.3us_over_skipped"] = median(r_fast);
  state.counters["check_here_us"] = (kSlowHostCheckNs - pad_ns) / 1e3;
  state.counters["library_checks"] = zelk::worth_reading_cpuid(skipped.args, 0) ? 1 : 0;
  state.SetLabel(label(s));
}

}  // namespace

void register_cpuid_cost_benchmarks() {
  // 10^4 calls a repetition: some 20 to 200 ms under a hypervisor.
  benchmark::RegisterBenchmark("cpuid/leaf1", time_cpuid_leaf1)
      ->Iterations(10000)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("cpuid/cpu_features", time_cpu_features)
      ->Iterations(10000)
      ->Unit(benchmark::kMicrosecond);
  for (const MidShape &s : kMidShapes) {
    benchmark::RegisterBenchmark(("cpuid/choice/" + label(s)).c_str(),
                                 [s](benchmark::State &state) { time_cpuid_choice(state, s); })
        ->Iterations(1000)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace zelk_bench
