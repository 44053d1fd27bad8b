/* SPDX-License-Identifier: MIT */
// Paired rounds, the one way the panels time legs against each other. The
// machine this runs on switches between a fast and a slow state within a
// second or so: longer than one of our calls, shorter than a benchmark
// repetition, so two cases timed in different repetitions can land in
// different states. A round runs every leg once, back to back, and the
// panels report medians over the rounds of ratios taken within a round.
#ifndef ZELK_BENCH_PAIRED_ROUNDS_H
#define ZELK_BENCH_PAIRED_ROUNDS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace zelk_bench {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One round per iteration of `state`: every leg's run() once, in reverse
// order every other round so that no leg always comes first, then
// after_round(). A Leg has `macs`, the multiply-adds of one run(), and
// run(). Returns each leg's MAC/ns, round by round: rates[leg][round].
template <class Leg, class AfterRound>
std::vector<std::vector<double>> leg_rates(benchmark::State &state, const std::vector<Leg> &legs,
                                           AfterRound after_round) {
  std::vector<std::vector<double>> rates(legs.size());
  bool reverse = false;
  for (auto _ : state) {
    for (std::size_t n = 0; n < legs.size(); ++n) {
      const std::size_t i = reverse ? legs.size() - 1 - n : n;
      const auto start = std::chrono::steady_clock::now();
      legs[i].run();
      benchmark::ClobberMemory();
      const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
      rates[i].push_back(legs[i].macs / took.count());
    }
    after_round();
    reverse = !reverse;
  }
  return rates;
}

template <class Leg>
std::vector<std::vector<double>> leg_rates(benchmark::State &state, const std::vector<Leg> &legs) {
  return leg_rates(state, legs, [] {});
}

// The median over the rounds of rates[a][r] / rates[b][r].
inline double median_ratio(const std::vector<double> &a, const std::vector<double> &b) {
  std::vector<double> within;
  for (std::size_t r = 0; r < a.size() && r < b.size(); ++r) within.push_back(a[r] / b[r]);
  return median(within);
}

}  // namespace zelk_bench

#endif
