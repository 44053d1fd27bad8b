// SPDX-License-Identifier: MIT
// The CPUID check the dispatch makes for calls large enough to pay for it
// (sgemm_dispatch.cpp): which kernels this CPU and its OS allow. One CPUID,
// leaf 1, and XGETBV(0) decide everything:
//
// - Leaf 1's ECX tells whether the CPU has AVX and whether the OS has turned
//   on XSAVE (OSXSAVE), without which XGETBV is undefined.
// - XCR0, read by XGETBV, lists the register state the OS saves on a context
//   switch. Bits 1 and 2 (xmm, upper halves of ymm) with AVX are all that
//   the AVX kernels need: they use AVX instructions only, no AVX2.
// - AVX-512F is reported in leaf 7, but a second CPUID would double the
//   check's cost: under a hypervisor every CPUID traps, microseconds each
//   (docs/performance.md#cpuid-one-leaf). XCR0 answers instead. Linux
//   clears from the state it enables every XSAVE component whose CPUID
//   feature is absent (opmask, ZMM_Hi256 and Hi16_ZMM, bits 5 to 7, go with
//   AVX-512F), so that also a feature hidden by a hypervisor or by
//   clearcpuid leaves them clear; and XSETBV refuses bits the CPU does not
//   support. So all three bits set means the CPU reports AVX-512F and the OS
//   saves its registers. Checked: a KVM guest that reports avx512f has
//   XCR0 = 0x2e7; under qemu-x86_64, which enables state by the same rule,
//   -cpu SandyBridge and -cpu Haswell give 0x7, -cpu Skylake-Server (its
//   AVX-512 not emulated, so not reported) 0x207, and -cpu Nehalem has no
//   OSXSAVE.
// - Leaf 1's EAX gives the family and model, so telling the cores that
//   split 256-bit operations in two costs nothing more: AMD family 17h
//   below model 30h, Zen and Zen+ (Zen 2, from model 30h, executes them
//   whole). A Zen 1 EPYC reports family 17h, model 1.
#include "cpu_features.h"

#include <cpuid.h>

namespace zelk {
namespace {

// XCR0 bits: SSE and upper ymm state; AVX-512 opmask, upper halves of
// zmm0-15 and zmm16-31.
constexpr unsigned long long kXmmYmm = 0x6;
constexpr unsigned long long kOpmaskZmm = 0xe0;

// XGETBV(0). Inline asm rather than _xgetbv, which would need the whole file
// built for XSAVE.
unsigned long long xcr0() {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}

// Family and model as the CPUID documentation composes them: the extended
// fields count only when the base family is 0Fh (and, for the model, 6).
unsigned family(unsigned eax) {
  const unsigned base = (eax >> 8) & 0xf;
  return base == 0xf ? base + ((eax >> 20) & 0xff) : base;
}

unsigned model(unsigned eax) {
  const unsigned base = (eax >> 4) & 0xf, base_family = (eax >> 8) & 0xf;
  return base_family == 0xf || base_family == 0x6 ? base | ((eax >> 12) & 0xf0) : base;
}

}  // namespace

unsigned features_from(unsigned leaf1_eax, unsigned leaf1_ecx, unsigned long long state) {
  if (!(leaf1_ecx & bit_OSXSAVE) || !(leaf1_ecx & bit_AVX)) return 0;
  if ((state & kXmmYmm) != kXmmYmm) return 0;
  unsigned features = kAvx;
  if ((state & kOpmaskZmm) == kOpmaskZmm) features |= kAvx512;
  if (family(leaf1_eax) == 0x17 && model(leaf1_eax) < 0x30) features |= kSplitsWideVectors;
  return features;
}

unsigned build_features() { return kBuildFeatures; }

unsigned cpu_features() {
  unsigned eax, ebx, ecx, edx;
  // Leaf 1 exists on every x86-64 CPU. __cpuid is a macro around the
  // instruction: no library call.
  __cpuid(1, eax, ebx, ecx, edx);
  return features_from(eax, ecx, (ecx & bit_OSXSAVE) ? xcr0() : 0);
}

}  // namespace zelk
