/* SPDX-License-Identifier: MIT */
// The peer BLAS libraries that the benchmarks compare against, opened at run
// time by path so that the benchmark binary links against no BLAS at all and
// each serial build runs its own cblas_sgemm/cblas_sdot side by side with ours.
#ifndef ZELK_BENCH_PEER_BLAS_H
#define ZELK_BENCH_PEER_BLAS_H

#include <string>
#include <vector>

namespace zelk_bench {

// CBLAS signatures with the enumerations passed as int: the peers' headers
// are not needed, only their symbols.
using CblasSgemm = void (*)(int order, int trans_a, int trans_b, int M, int N, int K, float alpha,
                            const float *A, int lda, const float *B, int ldb, float beta,
                            float *C, int ldc);
using CblasSdot = float (*)(int N, const float *X, int incX, const float *Y, int incY);

struct PeerBlas {
  std::string name;  // short name used in benchmark names: openblas, blis, netlib
  std::string path;  // the file that was opened
  CblasSgemm sgemm;
  CblasSdot sdot;
};

// Opens every peer that is installed and computes what ours computes (with
// the scalars exchanged). A peer that is missing or disagrees is reported on
// stderr and left out: the benchmarks then run without it.
std::vector<PeerBlas> load_peer_blas();

}  // namespace zelk_bench

#endif
