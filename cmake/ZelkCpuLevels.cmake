# SPDX-License-Identifier: MIT
# ZELK_BUILD_CPU_LEVELS: builds of libzelk_test_cblas for x86-64-v3 and
# x86-64-v4 besides the baseline (ZelkLibrary.cmake, ZELK_CPU_LEVELS), on by
# default where the C++ compiler knows those -march values (GCC 11, clang 12
# and later). Checked with the user's flags, as the level builds compile
# with them.
include(CheckCXXCompilerFlag)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_compiler_flag(-march=x86-64-v3 ZELK_CXX_ACCEPTS_MARCH_X86_64_V3)
check_cxx_compiler_flag(-march=x86-64-v4 ZELK_CXX_ACCEPTS_MARCH_X86_64_V4)
unset(CMAKE_REQUIRED_QUIET)
if(ZELK_CXX_ACCEPTS_MARCH_X86_64_V3 AND ZELK_CXX_ACCEPTS_MARCH_X86_64_V4)
  set(zelk_levels_default ON)
else()
  set(zelk_levels_default OFF)
  message(STATUS "zelk: ${CMAKE_CXX_COMPILER} does not accept -march=x86-64-v3 and -march=x86-64-v4 "
                 "(GCC 11 and clang 12 are the first that do): libzelk_test_cblas is built for the "
                 "baseline alone, without its x86-64-v3 and x86-64-v4 builds")
endif()
option(ZELK_BUILD_CPU_LEVELS
       "Build libzelk_test_cblas for x86-64-v3 and x86-64-v4 too, installed in lib/glibc-hwcaps/"
       ${zelk_levels_default})
unset(zelk_levels_default)
if(ZELK_BUILD_CPU_LEVELS AND NOT (ZELK_CXX_ACCEPTS_MARCH_X86_64_V3 AND ZELK_CXX_ACCEPTS_MARCH_X86_64_V4))
  message(FATAL_ERROR "ZELK_BUILD_CPU_LEVELS is ON, but ${CMAKE_CXX_COMPILER} does not accept "
                      "-march=x86-64-v3 and -march=x86-64-v4: configure with -DZELK_BUILD_CPU_LEVELS=OFF")
endif()
