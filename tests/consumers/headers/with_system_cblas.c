/* SPDX-License-Identifier: MIT */
/* Both headers after the system's cblas.h: the CBLAS enumerations come from
 * there and must not be declared twice, and each routine keeps exactly the
 * type of the CBLAS routine it replaces, so a caller can swap one for the
 * other through a function pointer. A mismatch is an incompatible pointer
 * initialisation, an error under -Werror in C and in C++. */
#include <cblas.h>

#include <zelk_c_runner_utils.h>
#include <zelk_test_cblas.h>

__typeof__(cblas_sdot) *const sdot_as_cblas = &zelk_test_cblas_sdot;
__typeof__(cblas_sgemm) *const sgemm_as_cblas = &zelk_test_cblas_sgemm;

void use_both(const float *a, const float *b, float *c) {
  printF32(sdot_as_cblas(1, a, 1, b, 1));
  sgemm_as_cblas(CblasRowMajor, CblasNoTrans, CblasNoTrans, 1, 1, 1, 1.0f, a, 1, b, 1, 1.0f, c, 1);
}
