/* SPDX-License-Identifier: MIT */
// What this CPU and its operating system let the kernels use.
#ifndef ZELK_TEST_BLAS_CPU_FEATURES_H
#define ZELK_TEST_BLAS_CPU_FEATURES_H

namespace zelk {

// Bits of a feature mask. SSE2 is not among them: every x86-64 CPU has it.
enum CpuFeature : unsigned {
  kAvx = 1u << 0,     // AVX, and the OS saves the ymm registers
  kAvx512 = 1u << 1,  // AVX-512F, and the OS saves the zmm and mask registers
  // A core that runs each 256-bit operation as two 128-bit ones (AMD's Zen
  // and Zen+): there 4-float vectors do the work of 8-float ones in fewer
  // shuffles, and the kernels in them run faster.
  kSplitsWideVectors = 1u << 2,
};

// The feature mask from CPUID leaf 1's EAX (family and model) and ECX, and
// XCR0 (read by XGETBV, which exists only when ECX reports OSXSAVE; pass 0
// then). A pure function, so that tests can give it any CPU.
unsigned features_from(unsigned leaf1_eax, unsigned leaf1_ecx, unsigned long long xcr0);

// What every CPU that runs this build has, by the compiler's own macros: a
// build for x86-64-v4 (or -march=native on such a CPU) knows AVX-512F and
// AVX, one for x86-64-v3 knows AVX, and a baseline build knows nothing
// beyond SSE2. Never the split of 256-bit operations, which no -march
// level implies. The compiler defines __AVX512F__ and __AVX__ only where it
// may use those instructions anywhere in the file, so the CPU has them and,
// as a loader that picks a level build checks, the OS saves their registers.
// A constant, so that the dispatch folds what it implies (a function across
// files cost a 4x4x4 product 4 %, Zen 5). It takes the flags of the file
// that includes it: the library's files, all built alike. Code built with
// other flags, such as the tests, asks build_features() instead.
namespace {
#if defined(__AVX512F__)
constexpr unsigned kBuildFeatures = kAvx | kAvx512;
#elif defined(__AVX__)
constexpr unsigned kBuildFeatures = kAvx;
#else
constexpr unsigned kBuildFeatures = 0;
#endif
}  // namespace

// kBuildFeatures as the library was built.
unsigned build_features();

// Asks the CPU on every call, since nothing may be cached: one CPUID and one
// XGETBV. Under a hypervisor CPUID traps and costs microseconds, so the
// caller asks only when the work is large enough for that not to matter.
unsigned cpu_features();

}  // namespace zelk

#endif
