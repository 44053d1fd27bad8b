/* SPDX-License-Identifier: MIT */
// Stops the build of any file of this library whose compiler would not do
// single-precision arithmetic exactly as written. The build gives these
// files their own floating-point options after every user flag
// (cmake/ZelkFloatSemantics.cmake); this is the backstop for a build that
// gets around them, with the flag named in the message.
//
// What the compilers predefine: GCC and clang __FAST_MATH__ for fast math
// (-ffast-math, -Ofast, clang's -ffp-model=fast), __FINITE_MATH_ONLY__ 1 for
// -ffinite-math-only; GCC also __ASSOCIATIVE_MATH__, __RECIPROCAL_MATH__ and
// __NO_SIGNED_ZEROS__ (from GCC 12; older ones show them as __GCC_IEC_559
// 0), and neither __SSE2_MATH__ nor __FLT_EVAL_METHOD__ 0 for x87
// arithmetic. clang 14 shows reassociation, reciprocals, no signed zeros,
// no NaNs or infinities by no macro; for clang this header switches them
// off instead, with contraction, for the rest of the file whatever the flags
// (float_control(precise) also means contraction on, hence the second
// pragma).
#ifndef ZELK_TEST_BLAS_FLOAT_SEMANTICS_CHECK_H
#define ZELK_TEST_BLAS_FLOAT_SEMANTICS_CHECK_H

#if defined(__FAST_MATH__)
#error "zelk_test_cblas: built with fast math (-ffast-math, -Ofast or -ffp-model=fast), which reorders and fuses float arithmetic: the results would not be the plain loop's"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "zelk_test_cblas: built with -ffinite-math-only, which lets infinities and NaNs be ignored: the results would not be the plain loop's"
#endif
#if defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__) || \
    (defined(__GCC_IEC_559) && __GCC_IEC_559 == 0)
#error "zelk_test_cblas: built with unsafe float optimisations (-funsafe-math-optimizations, -fassociative-math, -freciprocal-math or -fno-signed-zeros): the results would not be the plain loop's"
#endif
#if !defined(__SSE2_MATH__) || !defined(__FLT_EVAL_METHOD__) || __FLT_EVAL_METHOD__ != 0
#error "zelk_test_cblas: built for x87 arithmetic (-mfpmath=387 or without SSE2), which rounds intermediates to a wider precision: the results would not be the plain loop's"
#endif

#if defined(__clang__)
#pragma float_control(precise, on)
#pragma clang fp contract(off)
#endif

#endif
