/* SPDX-License-Identifier: MIT */
/* Opens each installed library at run time by its soname alone (the dynamic
 * linker finds it through LD_LIBRARY_PATH), calls it, closes it, and calls
 * again through function pointers taken before the close. The libraries are
 * linked with NODELETE, so the close must leave them mapped: the pointers
 * stay valid and opening again returns the copy already loaded. Of
 * libzelk_test_cblas the loader must have chosen the build for this CPU
 * (loader_choice.h).
 *
 * Built with ZELK_TEST_CBLAS_SONAME, ZELK_C_RUNNER_UTILS_SONAME and
 * ZELK_CPU_LEVELS_INSTALLED defined, and linked against neither library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loader_choice.h"

typedef float sdot_fn(int, const float *, int, const float *, int);
typedef void sgemm_fn(int, int, int, int, int, int, float, const float *, int, const float *, int,
                      float, float *, int);
typedef void print_i64_fn(int64_t);
typedef void print_fn(void);

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* Opens by soname and checks that the copy loaded is the one in the
 * directory LD_LIBRARY_PATH names, the install under test. */
static void *open_library(const char *soname) {
  const char *dir = getenv("LD_LIBRARY_PATH");
  struct link_map *map = NULL;
  void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "dlopen(%s): %s\n", soname, dlerror());
    exit(1);
  }
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !dir) {
    fprintf(stderr, "no link map for %s, or LD_LIBRARY_PATH unset\n", soname);
    exit(1);
  }
  check(strncmp(map->l_name, dir, strlen(dir)) == 0 && map->l_name[strlen(dir)] == '/',
        "loaded from LD_LIBRARY_PATH");
  return handle;
}

static void *symbol(void *handle, const char *name) {
  void *p = dlsym(handle, name);
  if (!p) {
    fprintf(stderr, "dlsym(%s): %s\n", name, dlerror());
    exit(1);
  }
  return p;
}

/* The library must stay loaded after its only handle is closed. */
static void close_and_check_kept(void *handle, const char *soname) {
  void *again;
  check(dlclose(handle) == 0, "dlclose");
  again = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  check(again == handle, "after dlclose the library is still loaded, same handle");
  if (again) dlclose(again);
}

static void test_cblas(void) {
  void *handle = open_library(ZELK_TEST_CBLAS_SONAME);
  sdot_fn *sdot = (sdot_fn *)symbol(handle, "zelk_test_cblas_sdot");
  sgemm_fn *sgemm = (sgemm_fn *)symbol(handle, "zelk_test_cblas_sgemm");
  const float x[] = {1, 2, 3}, y[] = {4, 5, 6};
  float c = 10;

  check(check_loader_choice(getenv("LD_LIBRARY_PATH")) == 0, "the build for this CPU loaded");
  check(sdot(3, x, 1, y, 1) == 32.0f, "sdot before close");
  close_and_check_kept(handle, ZELK_TEST_CBLAS_SONAME);

  check(sdot(3, x, 1, y, 1) == 32.0f, "sdot after close");
  /* alpha = 2 scales the old element, beta = 3 the product: 3*1 + 2*10. */
  sgemm(101, 111, 111, 1, 1, 1, 2.0f, x, 1, x, 1, 3.0f, &c, 1);
  check(c == 23.0f, "sgemm after close");
}

static void test_runner_utils(void) {
  void *handle = open_library(ZELK_C_RUNNER_UTILS_SONAME);
  print_i64_fn *print_i64 = (print_i64_fn *)symbol(handle, "printI64");
  print_fn *print_open = (print_fn *)symbol(handle, "printOpen");
  print_fn *print_close = (print_fn *)symbol(handle, "printClose");
  print_fn *print_newline = (print_fn *)symbol(handle, "printNewline");
  FILE *const saved = stdout;
  char *text = NULL;
  size_t size = 0;

  close_and_check_kept(handle, ZELK_C_RUNNER_UTILS_SONAME);

  /* The printers take stdout at each call, so pointing it at a memory
   * stream captures exactly their bytes. */
  stdout = open_memstream(&text, &size);
  if (!stdout) {
    stdout = saved;
    perror("open_memstream");
    exit(1);
  }
  print_open();
  print_i64(-42);
  print_close();
  print_newline();
  fclose(stdout);
  stdout = saved;
  check(size == 8 && memcmp(text, "( -42 )\n", 8) == 0, "printers after close");
  free(text);
}

int main(void) {
  test_cblas();
  test_runner_utils();
  if (failures == 0) printf("both libraries stay loaded and callable after dlclose\n");
  return failures == 0 ? 0 : 1;
}
