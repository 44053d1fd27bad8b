/* SPDX-License-Identifier: MIT */
// The peer BLAS libraries that the benchmarks compare against, opened at run
// time by path so that the benchmark binary links against no BLAS at all and
// each serial build runs its own cblas_sgemm/cblas_sdot side by side with ours.
#ifndef ZELK_BENCH_PEER_BLAS_H
#define ZELK_BENCH_PEER_BLAS_H

#include <string>
#include <vector>

#include "zelk_test_cblas.h"

namespace zelk_bench {

// CBLAS signatures with the enumerations passed as int: the peers' headers
// are not needed, only their symbols.
using CblasSgemm = void (*)(int order, int trans_a, int trans_b, int M, int N, int K, float alpha,
                            const float *A, int lda, const float *B, int ldb, float beta,
                            float *C, int ldc);
using CblasSdot = float (*)(int N, const float *X, int incX, const float *Y, int incY);
// Ours, as found in a file opened by path.
using ZelkSgemm = void (*)(enum CBLAS_ORDER, enum CBLAS_TRANSPOSE, enum CBLAS_TRANSPOSE, int M,
                           int N, int K, float alpha, const float *A, int lda, const float *B,
                           int ldb, float beta, float *C, int ldc);

struct PeerBlas {
  std::string name;  // short name used in benchmark names: openblas, blis, netlib
  std::string path;  // the file that was opened
  // The kernel it runs, as it names it: OpenBLAS's core (openblas_get_corename),
  // BLIS's configuration (bli_arch_string), with a note where that is a build
  // without x86 kernels; empty for the reference BLAS, which has one.
  std::string kernel;
  CblasSgemm sgemm;
  CblasSdot sdot;
};

// Opens every peer that is installed and computes what ours computes (with
// the scalars exchanged). A peer that is missing or disagrees is reported on
// stderr and left out: the benchmarks then run without it.
std::vector<PeerBlas> load_peer_blas();

// Our library opened from `path` (the baseline file of an install) beside
// the copy the loader bound at start-up, which may be a glibc-hwcaps build
// for this CPU's level: both then live in the process. Returns its sgemm and
// sets `mapped` to the file dladdr finds it in; on failure, or if it does not
// give the bits of the loader's copy, says why on stderr and returns null.
ZelkSgemm load_ours_by_path(const char *path, std::string &mapped);

}  // namespace zelk_bench

#endif
