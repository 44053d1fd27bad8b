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

# An instruction set the user's flags turn on by name (-mavx512f, -mavxvnni)
# stays on after any -march, in GCC and clang alike, so the level's -march
# alone would let it into code that must run on every CPU of the level. So
# for each level: the compiler's predefined macros with the user's flags and
# the level's options, against those of the level's options alone; for each
# macro __X__ only the first has, the option -mno-x (lower case, '_' as '-')
# where the compiler accepts it, which makes the macros of instruction sets
# (__AVX512F__, __AMX_TILE__, __SHA__) and leaves the others (__FAST_MATH__,
# a user's -D) alone. ZELK_CPU_LEVEL_EXTRA_OFF_<level as identifier> holds
# those options, for zelk_cpu_level_options (ZelkLibrary.cmake).
function(zelk_predefined_macros out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${ARGN} -x c++ -dM -E /dev/null
                  OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "#define __[A-Za-z0-9_]+__ " defines "${text}")
  list(TRANSFORM defines REPLACE "^#define __([A-Za-z0-9_]+)__ $" "\\1")
  set(${out} "${defines}" PARENT_SCOPE)
endfunction()

if(ZELK_BUILD_CPU_LEVELS)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" zelk_config)
  separate_arguments(zelk_user_flags UNIX_COMMAND
                     "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${zelk_config}}")
  foreach(level x86-64-v3 x86-64-v4)
    string(MAKE_C_IDENTIFIER "${level}" id)
    set(level_options -march=${level} -mtune=generic)
    zelk_predefined_macros(alone ${level_options})
    zelk_predefined_macros(with_user ${zelk_user_flags} ${level_options})
    set(undo "")
    foreach(macro IN LISTS with_user)
      if(macro IN_LIST alone)
        continue()
      endif()
      string(TOLOWER "${macro}" name)
      string(REPLACE "_" "-" name "${name}")
      string(MAKE_C_IDENTIFIER "ZELK_CXX_ACCEPTS_MNO_${name}" accepted)
      set(CMAKE_REQUIRED_QUIET ON)
      check_cxx_compiler_flag(-mno-${name} ${accepted})
      unset(CMAKE_REQUIRED_QUIET)
      if(${accepted})
        list(APPEND undo -mno-${name})
      endif()
    endforeach()
    set(ZELK_CPU_LEVEL_EXTRA_OFF_${id} ${undo})
    if(undo)
      string(REPLACE ";" " " undo "${undo}")
      message(STATUS "zelk: the compiler flags turn on instruction sets beyond ${level}: "
                     "its build of libzelk_test_cblas turns them off again (${undo})")
    endif()
  endforeach()
  unset(zelk_config)
  unset(zelk_user_flags)
endif()
