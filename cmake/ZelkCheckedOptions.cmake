# SPDX-License-Identifier: MIT
# zelk_checked_options(<variable> <lang> <options>...)
#
# Sets <variable> to those of <options> that the <lang> compiler in use
# accepts, each as $<$<COMPILE_LANGUAGE:<lang>>:option>, and
# <variable>_MISSING to the others: the options the build adds depend on the
# compiler's version (clang 13 has no -fno-approx-func, GCC 11 no
# -ftrivial-auto-var-init), and an unknown one would stop every compile.
# The options are compiled after the user's flags into an object file, so
# a user's link flags cannot make them look unsupported: all of them at
# once, and each alone only when that fails (a check costs a quarter of a
# second, and the hostile-flag tests configure afresh). The results are
# cached, one variable per language and <variable> or option.
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)

macro(zelk_check_option lang option result)
  if("${lang}" STREQUAL "C")
    check_c_compiler_flag("${option}" ${result})
  else()
    check_cxx_compiler_flag("${option}" ${result})
  endif()
endmacro()

function(zelk_checked_options variable lang)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  set(CMAKE_REQUIRED_QUIET ON)
  set(kept "")
  set(missing "")
  if(NOT ARGN)
    set(${variable} "" PARENT_SCOPE)
    set(${variable}_MISSING "" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE ";" " " all "${ARGN}")
  zelk_check_option(${lang} "${all}" ZELK_${lang}_ACCEPTS_${variable})
  list(LENGTH ARGN count)
  foreach(option IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "ZELK_${lang}_ACCEPTS_${option}" accepted)
    if(ZELK_${lang}_ACCEPTS_${variable} OR count EQUAL 1)
      set(${accepted} "${ZELK_${lang}_ACCEPTS_${variable}}")
    else()
      zelk_check_option(${lang} ${option} ${accepted})
    endif()
    if(${accepted})
      list(APPEND kept "$<$<COMPILE_LANGUAGE:${lang}>:${option}>")
    else()
      list(APPEND missing ${option})
    endif()
  endforeach()
  set(${variable} "${kept}" PARENT_SCOPE)
  set(${variable}_MISSING "${missing}" PARENT_SCOPE)
endfunction()
