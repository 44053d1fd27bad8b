# SPDX-License-Identifier: MIT
# zelk_fresh_configure(<configure arguments...>), for the scripts of this
# folder: configures zelk from SOURCE afresh in WORK (emptied first) with
# GENERATOR, the tests and demo left out, or stops with configure's output.
# The flags under test come with a build type, or none: a multi-config
# generator is taken as its single-config kind.
function(zelk_fresh_configure)
  file(REMOVE_RECURSE "${WORK}")
  set(generator "${GENERATOR}")
  if(generator STREQUAL "Ninja Multi-Config")
    set(generator Ninja)
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -G "${generator}"
            -DZELK_BUILD_TESTS=OFF -DZELK_BUILD_EXAMPLES=OFF ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure failed (${result}) with ${ARGN}:\n${out}")
  endif()
endfunction()
