# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.16)
# cmake -DPREFIX=<install> -DWORK=<dir> -DSOURCE=<c file> -DEXPECTED=<file>
#       -DC_COMPILER=<cc> -DFLAGS=<extra compiler flags> -P run_pkg_config_consumer.cmake
# Builds the consumer program with one plain compiler command from what
# pkg-config reports for the fresh install, runs it and compares its output.
include(${CMAKE_CURRENT_LIST_DIR}/compare_output.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${PREFIX}/lib/pkgconfig"
          pkg-config --cflags --libs zelk_test_cblas zelk_c_runner_utils
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config failed (${result})")
endif()
# The .pc files locate everything relative to themselves, so their paths
# must resolve into this prefix wherever it lies.
separate_arguments(pc_args UNIX_COMMAND "${pc_flags}")
set(resolved "")
foreach(arg IN LISTS pc_args)
  if(arg MATCHES "^-([IL])(.+)$")
    file(REAL_PATH "${CMAKE_MATCH_2}" dir)
    list(APPEND resolved "-${CMAKE_MATCH_1}${dir}")
  else()
    list(APPEND resolved "${arg}")
  endif()
endforeach()
file(REAL_PATH "${PREFIX}" prefix_real)
foreach(expected "-I${prefix_real}/include" "-L${prefix_real}/lib" -lzelk_test_cblas -lzelk_c_runner_utils)
  if(NOT expected IN_LIST resolved)
    message(FATAL_ERROR "pkg-config gave '${pc_flags}', without ${expected}")
  endif()
endforeach()

separate_arguments(extra_flags UNIX_COMMAND "${FLAGS}")
set(program "${WORK}/multiply_and_print")
run_checked("compile" "${C_COMPILER}" -std=c99 ${extra_flags} "${SOURCE}" -o "${program}" ${pc_args}
            "-Wl,-rpath,${PREFIX}/lib")
run_and_compare("${program}" "${WORK}/output.txt" "${EXPECTED}")
