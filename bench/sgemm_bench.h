/* SPDX-License-Identifier: MIT */
#ifndef ZELK_BENCH_SGEMM_BENCH_H
#define ZELK_BENCH_SGEMM_BENCH_H

#include <vector>

#include "peer_blas.h"

namespace zelk_bench {

// Registers, shape by shape, our sgemm, the plain loop and every peer, so
// that the figures of one shape are taken close together in time.
void register_sgemm_benchmarks(const std::vector<PeerBlas> &peers);

// Registers the shapes with throughput goals as paired rounds, with the
// median over rounds of each ratio (counters over_<reference>) and of each
// leg's MAC/ns (ours_MAC_per_ns, <reference>_MAC_per_ns). The large shapes
// time ours, the block rate, the ceiling of the vector width the dispatch
// chose (ceiling.h), OpenBLAS and ours at n = 256 back to back in every
// round; every column-lane kernel the CPU runs, through the internal view,
// at 1024^3 and 2048^3, dense and with rows padded by 16, against the
// ceiling of its width (sgemm/kernels/...); narrow C (sgemm/paired/n<N>)
// and the small products (sgemm/small/<shape>: squares of 4 to 256,
// 100x10x100 and 256x1x256) time ours, OpenBLAS and BLIS, and also report
// our rate over the faster peer (over_faster_peer). The small products also
// run `baseline`, ours from the install's baseline file, in the same rounds
// when it is given:
// baseline_MAC_per_ns, baseline_over_faster_peer and over_baseline (ours
// through the loader over it).
void register_paired_benchmarks(const std::vector<PeerBlas> &peers, ZelkSgemm baseline);

}  // namespace zelk_bench

#endif
