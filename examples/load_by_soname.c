/* SPDX-License-Identifier: MIT */
/* Loads both libraries at run time by soname, as a JIT runner would, and
 * prints a dot product through the loaded printers:
 *   ( 1, 2, 3 )
 *   ( 4, 5, 6 )
 *   ( 32 )
 * The dynamic linker finds the sonames through this program's run-time
 * search path (or LD_LIBRARY_PATH). */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef void (*print_fn)(void);
typedef void (*print_f32_fn)(float);
typedef float (*sdot_fn)(int, const float *, int, const float *, int);

/* POSIX hands back functions as void *; ISO C has no cast between the two,
 * so copy the bits. */
static int look_up(void *library, const char *name, void *fn, size_t size) {
  void *address = dlsym(library, name);
  if (address == NULL) {
    fprintf(stderr, "%s: %s\n", name, dlerror());
    return 0;
  }
  memcpy(fn, &address, size);
  return 1;
}

static void *open_library(const char *soname) {
  void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) fprintf(stderr, "%s\n", dlerror());
  return library;
}

int main(void) {
  void *blas = open_library("libzelk_test_cblas.so.1");
  void *printers = open_library("libzelk_c_runner_utils.so.1");
  sdot_fn sdot;
  print_fn print_open, print_close, print_comma, print_newline;
  print_f32_fn print_f32;
  const float x[3] = {1, 2, 3}, y[3] = {4, 5, 6};
  const float *vectors[2];
  int v, i;

  if (blas == NULL || printers == NULL) return 1;
  if (!look_up(blas, "zelk_test_cblas_sdot", &sdot, sizeof sdot) ||
      !look_up(printers, "printOpen", &print_open, sizeof print_open) ||
      !look_up(printers, "printClose", &print_close, sizeof print_close) ||
      !look_up(printers, "printComma", &print_comma, sizeof print_comma) ||
      !look_up(printers, "printNewline", &print_newline, sizeof print_newline) ||
      !look_up(printers, "printF32", &print_f32, sizeof print_f32))
    return 1;

  vectors[0] = x;
  vectors[1] = y;
  for (v = 0; v < 2; ++v) {
    print_open();
    for (i = 0; i < 3; ++i) {
      if (i > 0) print_comma();
      print_f32(vectors[v][i]);
    }
    print_close();
    print_newline();
  }
  print_open();
  print_f32(sdot(3, x, 1, y, 1));
  print_close();
  print_newline();

  /* Both libraries are marked no-unload: closing them keeps them mapped, so
   * the pointers above would stay valid. */
  dlclose(printers);
  dlclose(blas);
  return 0;
}
