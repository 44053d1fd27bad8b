# SPDX-License-Identifier: MIT
# The libraries' floating-point semantics are their own, whatever flags the
# user or a parent project builds with: every result must be the plain
# loop's, each product and sum rounded to single precision as written, and
# every exception flag raised must be one the plain loop raises.
#
# ZELK_EXACT_FLOAT_OPTIONS, for everything the project builds, and
# zelk_exact_float_semantics(<target>), which gives a library's target those
# and its exception semantics. They are compile options of the targets, so
# on every compile line they come after CMAKE_<LANG>_FLAGS,
# CMAKE_<LANG>_FLAGS_<CONFIG> and the options a parent directory adds, and
# the last of conflicting flags wins:
#   -fno-fast-math ... -fsigned-zeros  undo fast math and each of its parts
#                   (reassociation, reciprocals, no infinities or NaNs, no
#                   signed zeros);
#   -ffp-contract=off  never fuse a multiply into an add (GCC does in GNU
#                   modes, clang under fast math);
#   -mfpmath=sse -msse2  round every operation to single precision (x87 code
#                   would keep intermediates in extended precision);
#   GCC: -fno-unsafe-math-optimizations, and -fno-allow-store-data-races
#        (-Ofast lets stores be invented, which could write where a caller's
#        other thread works; before GCC 10 the option is spelt
#        --param=allow-store-data-races=0);
#   clang: -fno-approx-func, and IEEE subnormals assumed (fast math lets the
#        optimiser assume they are flushed). Clang 13 has no -fno-approx-func
#        and no -fapprox-func either: only fast math turns approximate
#        functions on there, and -fno-fast-math before has turned them off.
# Not -frounding-math: the routines run in the caller's rounding mode and
# never change it, and nothing in them has constant operands to fold (the
# sums start at +0.0, and +0.0 + x is not folded while signed zeros count),
# so no code depends on the default mode. -frounding-math and
# -ffp-model=strict stay as the user set them.
#
# Each option is checked against the compiler in use (ZelkCheckedOptions.cmake),
# per language, as the C and C++ compilers may differ. One that is missing
# is either covered as said above, or the sources' check stops the build
# where that costs exactness (float_semantics_check.h in test_blas/src: a
# build that still ends up with fast math or x87 arithmetic stops there,
# saying why; for clang, pragmas there also switch off what no macro shows).
include(ZelkCheckedOptions)

set(ZELK_EXACT_FLOAT_OPTIONS "")
set(ZELK_LIBRARY_FLOAT_OPTIONS "")
foreach(lang C CXX)
  set(exact -fno-fast-math -fno-associative-math -fno-reciprocal-math -fno-finite-math-only
            -fsigned-zeros -ffp-contract=off -mfpmath=sse -msse2)
  # The libraries' exception semantics: no operation the source does not
  # have, so no flag the plain loop does not raise. GCC's default keeps
  # them (-ftrapping-math, given against a user's -fno-trapping-math).
  # Clang's default exception behaviour, "ignore", would be wrong: it lets
  # the optimiser compute lanes that hold no operand. With -march=native it
  # vectorises the plain loop's finish beta*s + alpha*c over a load of
  # SgemmArgs from beta on, multiplying the struct's padding and the halves
  # of the C pointer too, which raises the denormal flag, or FE_INVALID and
  # SIGFPE where C's address reads as a NaN. float_control(precise) does
  # not forbid that; strict does. The kernels' intrinsics compute only real
  # lanes or copies of them anyway; strict changes their code too: what
  # that costs is in docs/performance.md#clang-exception-semantics.
  set(exceptions "")
  if(CMAKE_${lang}_COMPILER_ID STREQUAL "GNU")
    list(APPEND exact -fno-unsafe-math-optimizations -fno-allow-store-data-races)
    set(exceptions -ftrapping-math)
  elseif(CMAKE_${lang}_COMPILER_ID STREQUAL "Clang")
    list(APPEND exact -fno-approx-func -fdenormal-fp-math=ieee)
    set(exceptions -ffp-exception-behavior=strict)
  endif()
  zelk_checked_options(ZELK_EXACT_FLOAT_OPTIONS_${lang} ${lang} ${exact})
  list(APPEND ZELK_EXACT_FLOAT_OPTIONS ${ZELK_EXACT_FLOAT_OPTIONS_${lang}})
  set(missing ${ZELK_EXACT_FLOAT_OPTIONS_${lang}_MISSING})
  if("-fno-allow-store-data-races" IN_LIST missing)
    zelk_checked_options(ZELK_STORE_RACE_OPTIONS_${lang} ${lang} --param=allow-store-data-races=0)
    list(APPEND ZELK_EXACT_FLOAT_OPTIONS ${ZELK_STORE_RACE_OPTIONS_${lang}})
    list(REMOVE_ITEM missing -fno-allow-store-data-races)
    list(APPEND missing ${ZELK_STORE_RACE_OPTIONS_${lang}_MISSING})
  endif()
  if("-fno-approx-func" IN_LIST missing)
    # Only a compiler that has -fapprox-func needs it undone.
    zelk_checked_options(ZELK_APPROX_FUNC_${lang} ${lang} -fapprox-func)
    if(ZELK_APPROX_FUNC_${lang}_MISSING)
      list(REMOVE_ITEM missing -fno-approx-func)
    endif()
  endif()
  if(missing)
    string(REPLACE ";" " " missing "${missing}")
    message(WARNING "zelk: the ${lang} compiler ${CMAKE_${lang}_COMPILER} rejects ${missing} "
                    "(unknown to it, or in conflict with this build's CMAKE_${lang}_FLAGS): "
                    "the libraries build without (float_semantics_check.h stops the build if that leaves fast math or x87 arithmetic)")
  endif()
  zelk_checked_options(ZELK_EXCEPTION_OPTIONS_${lang} ${lang} ${exceptions})
  list(APPEND ZELK_LIBRARY_FLOAT_OPTIONS ${ZELK_EXCEPTION_OPTIONS_${lang}})
  if(ZELK_EXCEPTION_OPTIONS_${lang}_MISSING)
    message(WARNING "zelk: the ${lang} compiler ${CMAKE_${lang}_COMPILER} does not accept ${exceptions}: "
                    "the libraries build without, and may raise exception flags that the plain loop does not")
  endif()
endforeach()
list(PREPEND ZELK_LIBRARY_FLOAT_OPTIONS ${ZELK_EXACT_FLOAT_OPTIONS})
unset(exact)
unset(exceptions)
unset(missing)

function(zelk_exact_float_semantics target)
  target_compile_options(${target} PRIVATE ${ZELK_LIBRARY_FLOAT_OPTIONS})
endfunction()

# Flags that would change results if nothing came after them: named at
# configure time, so that nobody wonders why they have no effect here.
string(TOUPPER "${CMAKE_BUILD_TYPE}" zelk_config)
foreach(var CMAKE_CXX_FLAGS CMAKE_C_FLAGS CMAKE_CXX_FLAGS_${zelk_config} CMAKE_C_FLAGS_${zelk_config})
  string(REGEX MATCHALL "(^| )(-ffast-math|-Ofast|-funsafe-math-optimizations|-fassociative-math|-freciprocal-math|-ffinite-math-only|-fno-signed-zeros|-ffp-model=fast|-ffp-contract=fast|-mfpmath=[^ ]*387[^ ]*)" found "${${var}}")
  if(found)
    string(REPLACE ";" "" found "${found}")
    string(STRIP "${found}" found)
    message(STATUS "zelk: ${var} has ${found}: the zelk libraries override it and keep exact arithmetic")
  endif()
endforeach()
unset(zelk_config)
