/* SPDX-License-Identifier: MIT */
#ifndef ZELK_BENCH_SGEMV_BENCH_H
#define ZELK_BENCH_SGEMV_BENCH_H

#include <vector>

#include "peer_blas.h"

namespace zelk_bench {

// Registers the matrix-vector cases: our sgemm with N = 1 against the peers'
// cblas_sgemv in paired rounds (sgemv/panel/...), and, on AVX-512 CPUs, what
// bounds our one-column kernels: loops that only load A in their order, and
// that also transpose it, beside the kernels called through the internal
// view and OpenBLAS's sgemv (sgemv/bound/...).
void register_sgemv_benchmarks(const std::vector<PeerBlas> &peers);

}  // namespace zelk_bench

#endif
