/* SPDX-License-Identifier: MIT */
#ifndef ZELK_BENCH_SDOT_BENCH_H
#define ZELK_BENCH_SDOT_BENCH_H

#include <vector>

#include "peer_blas.h"

namespace zelk_bench {

// Registers, length by length, our sdot, a dependent chain of scalar adds of
// the same length (the latency bound of any dot product that adds its terms
// one at a time in order) and every peer's sdot.
void register_sdot_benchmarks(const std::vector<PeerBlas> &peers);

}  // namespace zelk_bench

#endif
