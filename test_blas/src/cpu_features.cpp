#include "cpu_features.h"

#include <cpuid.h>

namespace zelk {
namespace {

// XGETBV(0): the register state the OS saves on a context switch. Inline asm
// rather than _xgetbv, which would need the whole file built for XSAVE.
unsigned long long xcr0() {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}

// XCR0 bits: SSE and AVX state; AVX-512 opmask, upper halves of zmm0-15 and
// zmm16-31.
constexpr unsigned long long kXmmYmm = 0x6;
constexpr unsigned long long kOpmaskZmm = 0xe0;

}  // namespace

unsigned cpu_features() {
  unsigned eax, ebx, ecx, edx;
  // Leaf 1 exists on every x86-64 CPU. __cpuid is a macro around the
  // instruction: no library call.
  __cpuid(1, eax, ebx, ecx, edx);
  // XGETBV is only defined when the OS has enabled XSAVE (OSXSAVE).
  if (!(ecx & bit_OSXSAVE) || !(ecx & bit_AVX)) return 0;
  const unsigned long long state = xcr0();
  if ((state & kXmmYmm) != kXmmYmm) return 0;

  // An OS that enables XSAVE has read leaf 0xD, so leaf 7 exists too: no
  // need to spend a third CPUID on the highest leaf.
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  unsigned features = 0;
  if (ebx & bit_AVX2) features |= kAvx2;
  if ((ebx & bit_AVX512F) && (state & kOpmaskZmm) == kOpmaskZmm) features |= kAvx512;
  return features;
}

}  // namespace zelk
