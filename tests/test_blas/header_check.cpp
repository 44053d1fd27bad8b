// SPDX-License-Identifier: MIT
// Compiled, never run: the public header builds as strict C++17, on its own
// and after a system cblas.h (ZELK_INCLUDE_SYSTEM_CBLAS), where the routines
// must have exactly the types of cblas_sdot and cblas_sgemm.
#ifdef ZELK_INCLUDE_SYSTEM_CBLAS
#include <cblas.h>
#endif
#include <type_traits>

#include "zelk_test_cblas.h"

static_assert(std::is_same_v<decltype(&zelk_test_cblas_sdot),
                             float (*)(int, const float *, int, const float *, int)>);
static_assert(std::is_same_v<decltype(&zelk_test_cblas_sgemm),
                             void (*)(CBLAS_ORDER, CBLAS_TRANSPOSE, CBLAS_TRANSPOSE, int, int, int, float,
                                      const float *, int, const float *, int, float, float *, int)>);
static_assert(CblasRowMajor == 101 && CblasColMajor == 102);
static_assert(CblasNoTrans == 111 && CblasTrans == 112 && CblasConjTrans == 113);

#ifdef ZELK_INCLUDE_SYSTEM_CBLAS
static_assert(std::is_same_v<decltype(&zelk_test_cblas_sdot), decltype(&cblas_sdot)>);
static_assert(std::is_same_v<decltype(&zelk_test_cblas_sgemm), decltype(&cblas_sgemm)>);
#endif
