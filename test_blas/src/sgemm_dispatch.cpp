#include "sgemm_dispatch.h"

namespace zelk {

SgemmKernel choose_kernel(const SgemmArgs &) { return plain_loop; }

}  // namespace zelk
