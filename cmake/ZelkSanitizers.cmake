# SPDX-License-Identifier: MIT
# Instrumented builds, each in a build directory of its own:
#   ZELK_SANITIZE=ON        AddressSanitizer and UBSan over everything built
#                           here: libraries, tests, demo and the consumer
#                           programs the tests build. Any finding aborts, so a
#                           test cannot pass over undefined behaviour.
#   ZELK_BUILD_FUZZERS=ON   coverage for libFuzzer as well (clang only); the
#                           harnesses in fuzz/ link with -fsanitize=fuzzer.
# Both keep -ffp-contract=off and every other flag of the normal build: the
# arithmetic under test is the same. The sanitize preset builds Debug: an
# optimised instrumented build of the test suites takes about three times as
# long to compile, and the tests run in seconds either way.
if(ZELK_BUILD_FUZZERS AND NOT (CMAKE_C_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
  message(FATAL_ERROR "ZELK_BUILD_FUZZERS needs clang: configure with --preset fuzz, or "
                      "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++.")
endif()

# Also handed to the programs that tests compile outside this build, which
# must carry the same runtime as the libraries they load.
set(ZELK_SANITIZER_FLAGS "")
if(ZELK_SANITIZE)
  set(ZELK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's check of the function type behind an indirect call has its
    # handler in the C++ part of the runtime, which the C programs that call
    # the libraries do not link.
    list(APPEND ZELK_SANITIZER_FLAGS -fno-sanitize=function)
  endif()
  add_compile_options(${ZELK_SANITIZER_FLAGS} -fno-omit-frame-pointer -g)
  add_link_options(${ZELK_SANITIZER_FLAGS})
endif()
if(ZELK_BUILD_FUZZERS)
  # Edge coverage only: tracing every comparison would mostly trace loop
  # bounds over matrix elements, and cost more than half of each run.
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp)
endif()

# Instrumented code calls into runtimes that the plain link settings of the
# libraries leave out (ZelkLibrary.cmake). Instrumentation may also come with
# the user's own flags, a parent project's coverage or sanitizer build say:
# in the cache variables of any configuration, or in the options the parent
# gave the directories it adds this project from.
set(zelk_user_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")
foreach(config ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
  string(TOUPPER "${config}" config)
  string(APPEND zelk_user_flags
         " ${CMAKE_C_FLAGS_${config}} ${CMAKE_CXX_FLAGS_${config}} ${CMAKE_SHARED_LINKER_FLAGS_${config}}")
endforeach()
get_directory_property(zelk_parent_compile_options COMPILE_OPTIONS)
get_directory_property(zelk_parent_link_options LINK_OPTIONS)
string(APPEND zelk_user_flags " ${zelk_parent_compile_options} ${zelk_parent_link_options}")
set(zelk_instrumenting_flag
    "(^|[ ;])(-fsanitize=|--coverage|-fprofile-arcs|-fprofile-generate|-fprofile-instr-generate|-finstrument-functions|-pg([ ;]|$))")
if(ZELK_SANITIZE OR ZELK_BUILD_FUZZERS OR zelk_user_flags MATCHES "${zelk_instrumenting_flag}")
  set(ZELK_INSTRUMENTED ON)
else()
  set(ZELK_INSTRUMENTED OFF)
endif()
