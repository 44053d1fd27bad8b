/* SPDX-License-Identifier: MIT */
// The choice of sgemm kernel, as pure functions of the arguments and the
// CPU's features, so that tests can ask for every choice.
#ifndef ZELK_TEST_BLAS_SGEMM_DISPATCH_H
#define ZELK_TEST_BLAS_SGEMM_DISPATCH_H

#include "sgemm_kernel.h"

namespace zelk {

// The fastest kernel that a CPU with `features` (a CpuFeature mask) can run
// for an M x N x K product (M, N, K > 0): the plain loop or narrower vectors
// for tiny products, else lanes across rows for narrow C and across columns
// otherwise. A pure function of the mask and the shape, so tests can ask for
// any kernel.
SgemmKernel select_kernel(unsigned features, int M, int N, int K);

// Whether C shares storage with A or B, or rows of C share elements: then
// only plain_loop's element-by-element order gives the specified memory
// states. Conservative: compares the address ranges that span each matrix.
bool storage_overlaps(const SgemmArgs &args);

// Whether the work of one call is large enough to pay for asking the CPU
// for the features beyond `known` (a CpuFeature mask: what the build was
// compiled for, build_features()); smaller calls run on what is known.
bool worth_reading_cpuid(const SgemmArgs &args, unsigned known);

// The kernel for one call (M > 0, N > 0): plain_loop where storage overlaps
// or K <= 0, else select_kernel's for the features that the build knows or,
// where worth_reading_cpuid says so, the CPU reports. Decided afresh on every call: the library
// keeps no state in which to cache it.
SgemmKernel choose_kernel(const SgemmArgs &args);

}  // namespace zelk

#endif
