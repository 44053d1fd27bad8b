#ifndef ZELK_BENCH_SGEMM_BENCH_H
#define ZELK_BENCH_SGEMM_BENCH_H

#include <vector>

#include "peer_blas.h"

namespace zelk_bench {

// Registers, shape by shape, our sgemm, the plain loop and every peer, so
// that the figures of one shape are taken close together in time.
void register_sgemm_benchmarks(const std::vector<PeerBlas> &peers);

}  // namespace zelk_bench

#endif
