# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.16)
# cmake -DBUILD_DIR=<build tree> -DPREFIX=<dir> [-DCONFIG=<config>] -P install_fresh.cmake
# Installs the build tree into an empty PREFIX, so the consumers see exactly
# what an install delivers and nothing left over from an earlier run. CONFIG
# is the configuration under test, which a multi-config build must name.
file(REMOVE_RECURSE "${PREFIX}")
set(config "")
if(CONFIG)
  set(config --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
