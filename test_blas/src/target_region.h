/* SPDX-License-Identifier: MIT */
// Compiles the code between ZELK_TARGET_BEGIN("isa") and ZELK_TARGET_END for
// one instruction set, whatever the rest of the library is built for. GCC
// has a target pragma; clang has none, and an attribute region does the same.
#ifndef ZELK_TEST_BLAS_TARGET_REGION_H
#define ZELK_TEST_BLAS_TARGET_REGION_H

#define ZELK_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define ZELK_TARGET_BEGIN(isa) \
  ZELK_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ZELK_TARGET_END ZELK_PRAGMA(clang attribute pop)
#else
#define ZELK_TARGET_BEGIN(isa) ZELK_PRAGMA(GCC push_options) ZELK_PRAGMA(GCC target(isa))
#define ZELK_TARGET_END ZELK_PRAGMA(GCC pop_options)
#endif

#endif
