#ifndef ZELK_TEST_BLAS_SGEMM_DISPATCH_H
#define ZELK_TEST_BLAS_SGEMM_DISPATCH_H

#include "sgemm_kernel.h"

namespace zelk {

// The kernel for one call (M > 0, N > 0). Decided afresh on every call:
// the library keeps no state in which to cache it.
SgemmKernel choose_kernel(const SgemmArgs &args);

}  // namespace zelk

#endif
