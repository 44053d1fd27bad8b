# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.16)
# cmake -DZELK_SOURCE_DIR=<zelk tree> -DWORK=<dir> -DSOURCE=<subproject> -DEXPECTED=<file>
#       -DGENERATOR=<g> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -P run_subproject_consumer.cmake
# Configures the parent project, which adds zelk with add_subdirectory, and
# checks that zelk left the parent's settings alone and added only its
# libraries; then builds everything, runs the program and compares its output.
include(${CMAKE_CURRENT_LIST_DIR}/compare_output.cmake)

file(REMOVE_RECURSE "${WORK}")
run_checked("configure" "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DZELK_SOURCE_DIR=${ZELK_SOURCE_DIR}" "${consumer_output_dir}")

function(cached name out)
  file(STRINGS "${WORK}/CMakeCache.txt" line REGEX "^${name}:")
  string(REGEX REPLACE "^${name}:[A-Z]+=" "" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
cached(CMAKE_BUILD_TYPE build_type)
if(NOT build_type STREQUAL "")
  message(FATAL_ERROR "the parent set no build type, but its cache now has '${build_type}'")
endif()
foreach(option ZELK_BUILD_TESTS ZELK_BUILD_EXAMPLES)
  cached(${option} value)
  if(value)
    message(FATAL_ERROR "${option} is '${value}' in a parent project; it must default to OFF")
  endif()
endforeach()
# Only the libraries: none of zelk's test, demo or fuzz directories is part
# of the parent's build.
foreach(dir tests examples fuzz bench)
  if(EXISTS "${WORK}/zelk/${dir}")
    message(FATAL_ERROR "zelk added its ${dir} to the parent's build")
  endif()
endforeach()

run_checked("build" ${consumer_build})
# And what the build made of zelk: the two shared libraries, no other
# library or archive.
file(GLOB_RECURSE built RELATIVE "${WORK}/zelk" "${WORK}/zelk/*.so" "${WORK}/zelk/*.so.*"
     "${WORK}/zelk/*.a")
list(FILTER built EXCLUDE REGEX "(^|/)libzelk_(test_cblas|c_runner_utils)\\.so(\\.[0-9]+)?$")
if(built)
  message(FATAL_ERROR "zelk built more than its two libraries in the parent's build: ${built}")
endif()
run_and_compare("${WORK}/multiply_and_print" "${WORK}/output.txt" "${EXPECTED}")
