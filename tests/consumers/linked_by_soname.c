/* SPDX-License-Identifier: MIT */
/* Linked against libzelk_test_cblas by its soname, with the install's lib
 * directory as RUNPATH, as a consumer of the install is: the loader must
 * map the build for this CPU from there (loader_choice.h). Run with that
 * directory as its argument; calls the library once, so that it stays a
 * needed library under --as-needed and the call is checked too. */
#define _GNU_SOURCE
#include <stdio.h>

#include "loader_choice.h"
#include "zelk_test_cblas.h"

int main(int argc, char **argv) {
  const float x[] = {1, 2, 3}, y[] = {4, 5, 6};
  if (argc != 2) {
    fprintf(stderr, "usage: %s <install's lib directory>\n", argv[0]);
    return 2;
  }
  if (zelk_test_cblas_sdot(3, x, 1, y, 1) != 32.0f) {
    fprintf(stderr, "FAILED: sdot\n");
    return 1;
  }
  return check_loader_choice(argv[1]);
}
