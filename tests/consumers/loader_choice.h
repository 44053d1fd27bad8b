/* SPDX-License-Identifier: MIT */
/* Whether the libzelk_test_cblas.so.1 this process has mapped is the file
 * glibc's loader should have chosen from an install's lib directory for
 * this CPU: lib/glibc-hwcaps/x86-64-v4/ on an x86-64-v4 CPU, -v3/ on an
 * x86-64-v3 one, the baseline in lib/ below that (CPU level by CPUID,
 * tests/support/cpu_level.h). Built with ZELK_CPU_LEVELS_INSTALLED 1 where
 * the install has the level builds, 0 where it has the baseline alone. */
#ifndef ZELK_TESTS_CONSUMERS_LOADER_CHOICE_H
#define ZELK_TESTS_CONSUMERS_LOADER_CHOICE_H

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cpu_level.h"

/* 0 if the mapped copy is the expected one; else says why on stderr. Prints
 * the file mapped and the CPU's level on stdout either way. */
static int check_loader_choice(const char *lib_dir) {
  const int level = zelk_test_cpu_level();
  const char *subdir = "";
  char mapped[PATH_MAX], expected[PATH_MAX + 64], mapped_real[PATH_MAX], expected_real[PATH_MAX];
  int copies;
  if (ZELK_CPU_LEVELS_INSTALLED && level >= 4)
    subdir = "glibc-hwcaps/x86-64-v4/";
  else if (ZELK_CPU_LEVELS_INSTALLED && level == 3)
    subdir = "glibc-hwcaps/x86-64-v3/";
  snprintf(expected, sizeof expected, "%s/%slibzelk_test_cblas.so.1", lib_dir, subdir);
  copies = zelk_test_mapped_copies("libzelk_test_cblas.so.1", mapped, sizeof mapped);
  printf("x86-64 level of this CPU: %d; libzelk_test_cblas.so.1 mapped from %s\n", level,
         copies > 0 ? mapped : "nowhere");
  if (copies != 1) {
    fprintf(stderr, "FAILED: %d copies of libzelk_test_cblas.so.1 mapped, want 1\n", copies);
    return 1;
  }
  if (!realpath(expected, expected_real) || !realpath(mapped, mapped_real) ||
      strcmp(expected_real, mapped_real) != 0) {
    fprintf(stderr, "FAILED: the loader mapped %s, want %s for this CPU\n", mapped, expected);
    return 1;
  }
  return 0;
}

#endif
