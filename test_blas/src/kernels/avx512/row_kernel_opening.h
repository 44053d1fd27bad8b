/* SPDX-License-Identifier: MIT */
// The opening of each file of the AVX-512 row kernel (row_lanes.cpp,
// one_column.cpp, offset_rows.cpp): the row-lane body and its AVX-512
// operations, inside a target region for "avx512f" that the file closes
// with ZELK_TARGET_END. Include it first (after any standard header the file
// needs), once.
#ifndef ZELK_TEST_BLAS_KERNELS_AVX512_ROW_KERNEL_OPENING_H
#define ZELK_TEST_BLAS_KERNELS_AVX512_ROW_KERNEL_OPENING_H

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics pass an undefined vector as the merge source
// of their unmasked forms, which it then reports as maybe uninitialized
// (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "sgemm_kernel.h"
#include "target_region.h"

ZELK_TARGET_BEGIN("avx512f")

#include "kernels/avx512/vectors.h"
#include "kernels/row_lanes.h"
#include "kernels/avx512/row_ops.h"

#endif
