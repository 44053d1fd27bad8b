#ifndef ZELK_BENCH_SGEMM_BENCH_H
#define ZELK_BENCH_SGEMM_BENCH_H

#include <vector>

#include "peer_blas.h"

namespace zelk_bench {

// Registers, shape by shape, our sgemm, the plain loop and every peer, so
// that the figures of one shape are taken close together in time.
void register_sgemm_benchmarks(const std::vector<PeerBlas> &peers);

// Registers the shapes with throughput goals as paired rounds: ours, the peak
// probe, OpenBLAS and ours at n = 256 timed back to back in every round, with
// the median over rounds of each ratio (counters over_probe, over_openblas,
// over_sq256) and of our MAC/ns (ours_MAC_per_ns).
void register_paired_benchmarks(const std::vector<PeerBlas> &peers);

}  // namespace zelk_bench

#endif
