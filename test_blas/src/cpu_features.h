// What this CPU and its operating system let the kernels use.
#ifndef ZELK_TEST_BLAS_CPU_FEATURES_H
#define ZELK_TEST_BLAS_CPU_FEATURES_H

namespace zelk {

// Bits of a feature mask. SSE2 is not among them: every x86-64 CPU has it.
enum CpuFeature : unsigned {
  kAvx2 = 1u << 0,    // AVX2, and the OS saves the ymm registers
  kAvx512 = 1u << 1,  // AVX-512F, and the OS saves the zmm and mask registers
};

// Asks the CPU (CPUID, XGETBV) on every call, since nothing may be cached.
// Under a hypervisor CPUID traps and costs microseconds, so the caller asks
// only when the work is large enough for that not to matter.
unsigned cpu_features();

}  // namespace zelk

#endif
