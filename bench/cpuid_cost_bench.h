/* SPDX-License-Identifier: MIT */
#ifndef ZELK_BENCH_CPUID_COST_BENCH_H
#define ZELK_BENCH_CPUID_COST_BENCH_H

namespace zelk_bench {

// Registers what the dispatch's CPUID check costs and where it pays:
// cpuid/leaf1 and cpuid/cpu_features (10^4 calls a repetition), and
// cpuid/choice/<shape>, paired rounds of a mid-sized product run without the
// check against with it, on this host and on one where the check costs 8 us.
void register_cpuid_cost_benchmarks();

}  // namespace zelk_bench

#endif
