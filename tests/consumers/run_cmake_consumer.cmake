# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.16)
# cmake -DPREFIX=<install> -DWORK=<dir> -DSOURCE=<cmake_project> -DEXPECTED=<file>
#       -DGENERATOR=<g> -DC_COMPILER=<cc> -DFLAGS=<extra compiler flags> -P run_cmake_consumer.cmake
# Configures and builds the consumer project against the installed package
# alone, runs it and compares its output.
include(${CMAKE_CURRENT_LIST_DIR}/compare_output.cmake)

file(REMOVE_RECURSE "${WORK}")
run_checked("configure" "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
  "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}" "${consumer_output_dir}"
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)

# The package must come from the fresh install, not from a build tree or an
# older install elsewhere on the machine.
file(STRINGS "${WORK}/CMakeCache.txt" zelk_dir REGEX "^zelk_DIR:")
string(REGEX REPLACE "^zelk_DIR:[A-Z]+=" "" zelk_dir "${zelk_dir}")
file(REAL_PATH "${PREFIX}" prefix_real)
file(REAL_PATH "${zelk_dir}" zelk_dir_real)
string(FIND "${zelk_dir_real}" "${prefix_real}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "zelk was found in ${zelk_dir}, not in ${PREFIX}")
endif()

run_checked("build" ${consumer_build})
run_and_compare("${WORK}/multiply_and_print" "${WORK}/output.txt" "${EXPECTED}")
