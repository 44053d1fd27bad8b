#ifndef ZELK_BENCH_PROBE_COST_BENCH_H
#define ZELK_BENCH_PROBE_COST_BENCH_H

namespace zelk_bench {

// Registers what the dispatch's CPU probe costs and where it pays:
// probe/cpuid_leaf1 and probe/cpu_features (10^4 calls a repetition), and
// probe/choice/<shape>, paired rounds of a mid-sized product run unprobed
// against probed, on this host and on one where the probe costs 8 us.
void register_probe_cost_benchmarks();

}  // namespace zelk_bench

#endif
