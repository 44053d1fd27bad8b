# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.16)
# cmake -DSOURCE=<zelk tree> -DWORK=<dir> -DGENERATOR=<g> -DARGS_FILE=<file>
#       -DCHECK=<exactness_check> [-DMUST_BUILD=ON] [-DLINK_CHECK=<test>]
#       -P hostile_build.cmake
# Configures zelk afresh in WORK with the configure arguments in ARGS_FILE
# (one a line), builds libzelk_test_cblas alone, and accepts one of two
# outcomes: the build stops at the sources' check of the float semantics,
# with its message, or the library builds and gives the plain loop's bits.
# With MUST_BUILD (flags that change no result) only the second. With
# LINK_CHECK, the library's dynamic linking properties must hold too: that
# test binary (zelk_test_cblas_shared_object_tests) reads them from the file.
file(STRINGS "${ARGS_FILE}" args)
include("${CMAKE_CURRENT_LIST_DIR}/fresh_configure.cmake")
zelk_fresh_configure(${args})
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target zelk_test_cblas
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  string(REGEX MATCH "zelk_test_cblas: built [^\"\n]*" refusal "${out}")
  if(refusal AND NOT MUST_BUILD)
    message(STATUS "refused at compile time with ${args}: ${refusal}")
    return()
  endif()
  message(FATAL_ERROR "build failed (${result}) with ${args}, not at the float semantics check:\n${out}")
endif()
execute_process(COMMAND "${CHECK}" "${WORK}/test_blas/libzelk_test_cblas.so"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "built with ${args}, but the bits differ from the plain loop's:\n${out}")
endif()
if(LINK_CHECK)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "ZELK_TEST_CBLAS_FILE=${WORK}/test_blas/libzelk_test_cblas.so.1"
            "${LINK_CHECK}" "--gtest_filter=*LibraryFileProperty*"
    RESULT_VARIABLE result OUTPUT_VARIABLE link_out ERROR_VARIABLE link_out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "built with ${args}, but the link properties do not hold:\n${link_out}")
  endif()
endif()
message(STATUS "built with ${args}: ${out}")
file(REMOVE_RECURSE "${WORK}")
