# SPDX-License-Identifier: MIT
# Shared by the consumer scripts: run PROGRAM, keep its standard output in
# OUTPUT_FILE and require it to equal EXPECTED byte for byte.
function(run_and_compare program output_file expected)
  execute_process(COMMAND "${program}" OUTPUT_FILE "${output_file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} exited with ${result}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${output_file}" "${expected}"
                  RESULT_VARIABLE differs)
  if(differs)
    file(READ "${output_file}" got)
    file(READ "${expected}" want)
    message(FATAL_ERROR "output of ${program} differs.\n--- got:\n${got}--- expected:\n${want}")
  endif()
endfunction()

# The configure arguments and build command of a consumer project in WORK,
# for single- and multi-config generators alike: a multi-config one builds
# Release and, told so, puts the program in WORK as the others do. Four
# jobs: a parent that builds zelk compiles libzelk_test_cblas three times,
# for the baseline and its two CPU levels.
set(consumer_output_dir "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=${WORK}")
set(consumer_build "${CMAKE_COMMAND}" --build "${WORK}" --config Release --parallel 4)

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}): ${ARGN}")
  endif()
endfunction()
