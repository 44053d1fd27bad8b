# The libraries' floating-point semantics are their own, whatever flags the
# user or a parent project builds with: every result must be the plain
# loop's, each product and sum rounded to single precision as written.
#
# zelk_exact_float_semantics(<target>) gives a target ZELK_EXACT_FLOAT_OPTIONS.
# They are compile options of the target, so on every compile line they come
# after CMAKE_<LANG>_FLAGS, CMAKE_<LANG>_FLAGS_<CONFIG> and the options a
# parent directory adds, and the last of conflicting flags wins:
#   -fno-fast-math ... -fsigned-zeros  undo fast math and each of its parts
#                   (reassociation, reciprocals, no infinities or NaNs, no
#                   signed zeros);
#   -ffp-contract=off  never fuse a multiply into an add (GCC does in GNU
#                   modes, clang under fast math);
#   -mfpmath=sse -msse2  round every operation to single precision (x87 code
#                   would keep intermediates in extended precision);
#   GCC: -fno-unsafe-math-optimizations, and -fno-allow-store-data-races
#        (-Ofast lets stores be invented, which could write where a caller's
#        other thread works);
#   clang: -fno-approx-func, and IEEE subnormals assumed (fast math lets the
#        optimiser assume they are flushed). Not -fno-unsafe-math-optimizations:
#        in clang it also turns on strict exception semantics, which disables
#        most optimisation and changes no result.
# Not -frounding-math: the routines run in the caller's rounding mode and
# never change it, and nothing in them has constant operands to fold (the
# sums start at +0.0, and +0.0 + x is not folded while signed zeros count),
# so no code depends on the default mode. Flags that only make the compiler
# more careful (-frounding-math, -ftrapping-math, -ffp-model=strict) stay as
# the user set them.
#
# The sources check the result at compile time (float_semantics_check.h in
# test_blas/src): a build that still ends up with fast math or x87 arithmetic
# stops there, saying why; for clang, pragmas there also switch off what no
# macro shows.
set(zelk_gnu "$<OR:$<COMPILE_LANG_AND_ID:C,GNU>,$<COMPILE_LANG_AND_ID:CXX,GNU>>")
set(zelk_clang "$<OR:$<COMPILE_LANG_AND_ID:C,Clang>,$<COMPILE_LANG_AND_ID:CXX,Clang>>")
# -fno-allow-store-data-races exists from GCC 10 (older GCC spell it as
# --param allow-store-data-races=0, which is not given here).
set(zelk_gnu10 "$<OR:$<AND:$<COMPILE_LANG_AND_ID:C,GNU>,$<VERSION_GREATER_EQUAL:$<C_COMPILER_VERSION>,10>>,$<AND:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,10>>>")
set(ZELK_EXACT_FLOAT_OPTIONS
  -fno-fast-math -fno-associative-math -fno-reciprocal-math -fno-finite-math-only -fsigned-zeros
  -ffp-contract=off -mfpmath=sse -msse2
  $<${zelk_gnu}:-fno-unsafe-math-optimizations> $<${zelk_gnu10}:-fno-allow-store-data-races>
  $<${zelk_clang}:-fno-approx-func> $<${zelk_clang}:-fdenormal-fp-math=ieee>)
unset(zelk_gnu)
unset(zelk_gnu10)
unset(zelk_clang)

function(zelk_exact_float_semantics target)
  target_compile_options(${target} PRIVATE ${ZELK_EXACT_FLOAT_OPTIONS})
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
