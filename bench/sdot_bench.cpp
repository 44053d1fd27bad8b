// SPDX-License-Identifier: MIT
#include "sdot_bench.h"

#include <benchmark/benchmark.h>

#include <string>

#include "aligned_floats.h"
#include "zelk_test_cblas.h"

namespace zelk_bench {
namespace {

const int kLengths[] = {1000, 10000, 100000, 1000000, 10000000};

// One add per element, each waiting for the one before: without reassociation
// the compiler can neither vectorise nor split this sum, so it runs at the
// latency of the adder, the bound for our sdot. Not inlined, so that it is
// timed as a call like the others.
__attribute__((noinline)) float add_chain(const float *x, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += x[i];
  return sum;
}

template <typename Dot>
void time_sdot(benchmark::State &state, int n, Dot dot) {
  AlignedFloats x(n, 21), y(n, 22);
  for (auto _ : state) benchmark::DoNotOptimize(dot(n, x.data(), y.data()));
  // Seconds per element, shown as e.g. "per_elem=1.7ns".
  state.counters["per_elem"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel("N=" + std::to_string(n));
}

std::string name(const char *impl, int n) {
  return std::string("sdot/") + impl + "/" + std::to_string(n);
}

}  // namespace

void register_sdot_benchmarks(const std::vector<PeerBlas> &peers) {
  for (const int n : kLengths) {
    benchmark::RegisterBenchmark(name("zelk", n).c_str(), [n](benchmark::State &state) {
      time_sdot(state, n, [](int len, const float *x, const float *y) {
        return zelk_test_cblas_sdot(len, x, 1, y, 1);
      });
    });
    benchmark::RegisterBenchmark(name("chain", n).c_str(), [n](benchmark::State &state) {
      time_sdot(state, n, [](int len, const float *x, const float *) { return add_chain(x, len); });
    });
    for (const PeerBlas &peer : peers) {
      const CblasSdot sdot = peer.sdot;
      benchmark::RegisterBenchmark(name(peer.name.c_str(), n).c_str(),
                                   [n, sdot](benchmark::State &state) {
                                     time_sdot(state, n,
                                               [sdot](int len, const float *x, const float *y) {
                                                 return sdot(len, x, 1, y, 1);
                                               });
                                   });
    }
  }
}

}  // namespace zelk_bench
