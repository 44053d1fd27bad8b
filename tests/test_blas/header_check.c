/* SPDX-License-Identifier: MIT */
/* Compiled, never run: the public header builds as strict C99, on its own and
 * after a system cblas.h (ZELK_INCLUDE_SYSTEM_CBLAS), and declares the CBLAS
 * argument lists. Initialising a pointer of the CBLAS type with a routine of
 * another type is a diagnostic, which -Werror makes a build failure. */
#ifdef ZELK_INCLUDE_SYSTEM_CBLAS
#include <cblas.h>
#endif
#include "zelk_test_cblas.h"

float (*const sdot_entry)(int, const float *, int, const float *, int) = zelk_test_cblas_sdot;

void (*const sgemm_entry)(enum CBLAS_ORDER, enum CBLAS_TRANSPOSE, enum CBLAS_TRANSPOSE, int, int,
                          int, float, const float *, int, const float *, int, float, float *,
                          int) = zelk_test_cblas_sgemm;

/* The enumerators carry the CBLAS values (a negative array size otherwise). */
typedef char row_major_is_101[CblasRowMajor == 101 ? 1 : -1];
typedef char col_major_is_102[CblasColMajor == 102 ? 1 : -1];
typedef char no_trans_is_111[CblasNoTrans == 111 ? 1 : -1];
typedef char trans_is_112[CblasTrans == 112 ? 1 : -1];
typedef char conj_trans_is_113[CblasConjTrans == 113 ? 1 : -1];
