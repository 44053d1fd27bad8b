/* SPDX-License-Identifier: MIT */
/* The x86-64 micro-architecture level (x86-64 psABI) this CPU and its OS
 * support, asked of the CPU in-process, so that under an emulator it is the
 * emulated CPU's; and which copies of a shared library this process has
 * mapped. For C and C++ alike (the consumer programs are C). */
#ifndef ZELK_TEST_SUPPORT_CPU_LEVEL_H
#define ZELK_TEST_SUPPORT_CPU_LEVEL_H

#include <cpuid.h>
#include <stdio.h>
#include <string.h>

/* XGETBV(0), only where CPUID reports OSXSAVE. */
static inline unsigned long long zelk_test_xcr0(void) {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return ((unsigned long long)hi << 32) | lo;
}

/* 1 to 4 for x86-64 and x86-64-v2 to -v4; each level needs the one below.
 * The features are those of the psABI, as glibc's loader checks them to
 * choose a glibc-hwcaps subdirectory:
 *   v2: CMPXCHG16B, LAHF/SAHF, POPCNT, SSE3, SSE4.1, SSE4.2, SSSE3;
 *   v3: AVX, AVX2, BMI1, BMI2, F16C, FMA, LZCNT, MOVBE, and the OS saving
 *       the ymm state (OSXSAVE, XCR0 bits 1 and 2);
 *   v4: AVX512F, AVX512BW, AVX512CD, AVX512DQ, AVX512VL, and the OS saving
 *       the opmask and zmm state (XCR0 bits 5 to 7). */
static inline int zelk_test_cpu_level(void) {
  unsigned eax, ebx, ecx, edx, ecx1, ecx_ext = 0, ebx7 = 0;
  unsigned long long xcr0 = 0;
  __cpuid(1, eax, ebx, ecx1, edx);
  /* clang's __get_cpuid_max returns int, GCC's unsigned. */
  if ((unsigned)__get_cpuid_max(0x80000000u, NULL) >= 0x80000001u) __cpuid(0x80000001u, eax, ebx, ecx_ext, edx);
  if ((unsigned)__get_cpuid_max(0, NULL) >= 7u) __cpuid_count(7, 0, eax, ebx7, ecx, edx);
  if (ecx1 & bit_OSXSAVE) xcr0 = zelk_test_xcr0();

  const unsigned v2_ecx1 = bit_CMPXCHG16B | bit_POPCNT | bit_SSE3 | bit_SSE4_1 | bit_SSE4_2 | bit_SSSE3;
  const unsigned v3_ecx1 = bit_AVX | bit_F16C | bit_FMA | bit_MOVBE | bit_OSXSAVE;
  const unsigned v3_ebx7 = bit_AVX2 | bit_BMI | bit_BMI2;
  const unsigned v4_ebx7 = bit_AVX512F | bit_AVX512BW | bit_AVX512CD | bit_AVX512DQ | bit_AVX512VL;
  if ((ecx1 & v2_ecx1) != v2_ecx1 || !(ecx_ext & bit_LAHF_LM)) return 1;
  if ((ecx1 & v3_ecx1) != v3_ecx1 || (ebx7 & v3_ebx7) != v3_ebx7 || !(ecx_ext & bit_LZCNT) ||
      (xcr0 & 0x6) != 0x6)
    return 2;
  if ((ebx7 & v4_ebx7) != v4_ebx7 || (xcr0 & 0xe0) != 0xe0) return 3;
  return 4;
}

/* The distinct files named <file_name> (a base name) that this process has
 * mapped, from /proc/self/maps: how many, and the first in <first> (size
 * bytes, empty if none). -1 if the maps cannot be read. */
static inline int zelk_test_mapped_copies(const char *file_name, char *first, size_t size) {
  char line[4096 + 256], seen[4][4096];
  int count = 0;
  FILE *maps = fopen("/proc/self/maps", "r");
  if (!maps) return -1;
  if (size > 0) first[0] = '\0';
  while (fgets(line, sizeof line, maps)) {
    /* address perms offset dev inode path */
    char *path = strchr(line, '/');
    char *end, *base;
    int known = 0, i;
    if (!path) continue;
    end = path + strcspn(path, "\n");
    *end = '\0';
    base = strrchr(path, '/') + 1;
    if (strcmp(base, file_name) != 0) continue;
    for (i = 0; i < count && i < 4; ++i) known |= strcmp(seen[i], path) == 0;
    if (known) continue;
    if (count < 4) snprintf(seen[count], sizeof seen[count], "%s", path);
    if (count == 0 && size > 0) snprintf(first, size, "%s", path);
    ++count;
  }
  fclose(maps);
  return count;
}

#endif
