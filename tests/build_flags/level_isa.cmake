# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.16)
# cmake -DSOURCE=<zelk tree> -DWORK=<dir> -DGENERATOR=<g> -DCXX_COMPILER=<c++>
#       -DOBJDUMP=<objdump> -P level_isa.cmake
# Configures zelk afresh with a user's -march=native -mavx512f, builds the
# x86-64-v3 build of libzelk_test_cblas, and requires that none of its
# objects but the AVX-512 kernels' (whose target regions ask for AVX-512
# whatever the level) uses a zmm, mask or upper-16 vector register, which
# only AVX-512 has: the level's options must win over the user's, or the
# build would stop on an x86-64-v3 CPU. The same flags give the baseline
# such registers throughout, as the user asked.
include("${CMAKE_CURRENT_LIST_DIR}/fresh_configure.cmake")
zelk_fresh_configure(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
                     "-DCMAKE_CXX_FLAGS=-march=native -mavx512f")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target zelk_test_cblas_x86_64_v3
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the x86-64-v3 build failed (${result}):\n${out}")
endif()
file(GLOB_RECURSE objects "${WORK}/test_blas/CMakeFiles/zelk_test_cblas_x86_64_v3.dir/*.o")
list(FILTER objects EXCLUDE REGEX "/kernels/avx512/")
list(LENGTH objects count)
if(count LESS 5)
  message(FATAL_ERROR "found ${count} objects of the x86-64-v3 build in ${WORK}, expected them all")
endif()
foreach(object IN LISTS objects)
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${object}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
  endif()
  string(REGEX MATCH "[^\n]*(%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01]))[^\n]*" found "${listing}")
  if(found)
    message(FATAL_ERROR "${object} of the x86-64-v3 build uses AVX-512 registers:\n${found}")
  endif()
endforeach()
message(STATUS "the ${count} objects of the x86-64-v3 build outside the AVX-512 kernels use no AVX-512 register")
file(REMOVE_RECURSE "${WORK}")
