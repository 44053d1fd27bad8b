# SPDX-License-Identifier: MIT
# zelk_shared_library() (below) and the settings of every shared object it
# builds, in zelk_shared_object_settings(), one place for the link settings
# both deliverables and the level builds share:
#   - soname lib<name>.so.<ZELK_SOVERSION>, installed as a real file of that name;
#   - RUNPATH $ORIGIN/../lib (new dtags), in the build tree as when installed;
#   - FLAGS_1 NODELETE and no other dynamic flag; RELRO; non-executable stack;
#   - hidden visibility and an unversioned export list, so only the functions
#     the header marks are exported;
#   - -nostdlib: no C runtime start files, so nothing runs at load time and no
#     stray undefined symbols (crtbegin's weak __cxa_finalize and friends) come
#     along. Whatever a library needs it names in LIBS, and --no-undefined
#     turns any other reference into a link error.
set(ZELK_SOVERSION 1)

# The compile settings of a library's code: warnings, no exceptions or RTTI,
# position-independent code, the libraries' own float semantics
# (ZelkFloatSemantics.cmake) and, outside instrumented builds, no stack
# protector (its check would be an undefined reference), no automatic
# initialisation of variables and no memset of the compiler's making, which
# a library linked against nothing cannot resolve either:
# -ftrivial-auto-var-init=pattern or =zero, a common hardening flag, fills
# the kernels' stack buffers with calls of memset, and the code reads
# nothing before writing it (GCC 11 has neither that option nor the
# user's); clang 16 tuned for AVX-512 cores (-mtune=icelake-server, or an
# -march of such a core) turns the zeroing of the AVX-512 row kernels' sums
# into memset. Each option as the compiler in use accepts it
# (ZelkCheckedOptions.cmake). Also given to the static internal view that
# white-box tests link (test_blas/CMakeLists.txt), so that the code and
# frames they test are the shipped ones.
zelk_checked_options(ZELK_LIBRARY_OPTIONS CXX
  -Wall -Wextra -Werror=return-type -fno-exceptions -fno-rtti)
zelk_checked_options(ZELK_LIBRARY_PLAIN_OPTIONS CXX
  -fno-stack-protector -ftrivial-auto-var-init=uninitialized -fno-builtin-memset)

function(zelk_library_compile_settings target)
  target_compile_options(${target} PRIVATE ${ZELK_LIBRARY_OPTIONS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  zelk_exact_float_semantics(${target})
  if(NOT ZELK_INSTRUMENTED)
    target_compile_options(${target} PRIVATE ${ZELK_LIBRARY_PLAIN_OPTIONS})
  endif()
endfunction()

# Builds of a library for x86-64 micro-architecture levels (the psABI's),
# which glibc's loader (2.33 and later) prefers to the baseline file on CPUs
# of that level: it searches <dir>/glibc-hwcaps/x86-64-v4/, then -v3/,
# before <dir> itself, for every directory of the search path. So a program
# linked by soname, or a dlopen of the soname, gets the build for its CPU
# with nothing to change on its side. Each is the same library (sources,
# soname, exports, dynamic section) compiled with -march=<level>, a target
# option, so that it comes after the user's CMAKE_CXX_FLAGS: a level build
# runs on every CPU of its level whatever -march the user gave. (An explicit
# -mno-<feature> among the user's flags still wins over any -march, in GCC
# and clang alike: that narrows the code, which stays runnable.)
set(ZELK_CPU_LEVELS x86-64-v3 x86-64-v4)

# <variable>: <base>_<level> as a target name (x86-64-v4: zelk_test_cblas_x86_64_v4).
function(zelk_level_target variable base level)
  string(MAKE_C_IDENTIFIER "${level}" id)
  set(${variable} ${base}_${id} PARENT_SCOPE)
endfunction()

# The level's instruction set, and the generic tuning the baseline has and
# its kernels were measured with, not clang's own tuning for x86-64-v4,
# which prefers 256-bit vectors. Then the -mno- options that undo
# instruction sets beyond the level that the user's flags turn on by name
# (ZelkCpuLevels.cmake).
function(zelk_cpu_level_options target level)
  string(MAKE_C_IDENTIFIER "${level}" id)
  target_compile_options(${target} PRIVATE -march=${level} -mtune=generic
                         ${ZELK_CPU_LEVEL_EXTRA_OFF_${id}})
endfunction()

# What every shared object built from a library's sources gets, the baseline
# and each level build alike: its file and soname, what it exports, its
# dynamic section and its compile settings.
function(zelk_shared_object_settings target output_name exports)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    SOVERSION ${ZELK_SOVERSION}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../lib"
    LINK_DEPENDS ${exports})
  zelk_library_compile_settings(${target})
  target_link_options(${target} PRIVATE -Wl,--version-script=${exports})
  # The dynamic section's settings as link items, not link options: the link
  # line puts the user's CMAKE_SHARED_LINKER_FLAGS (LDFLAGS, a parent's
  # flags) after the options and before the items, and where two settings
  # contradict the last wins. So hardening flags such as -Wl,-z,now, which
  # distributions add, or -Wl,--disable-new-dtags cannot give the libraries
  # BIND_NOW or an RPATH.
  target_link_libraries(${target} PRIVATE
    -Wl,--enable-new-dtags -Wl,-z,nodelete -Wl,-z,relro -Wl,-z,lazy -Wl,-z,noexecstack)
  # Instrumented builds (ZelkSanitizers.cmake) call into runtimes that need
  # the normal start files and libraries, and with clang those resolve from
  # the executable: no -nostdlib and no --no-undefined there.
  if(NOT ZELK_INSTRUMENTED)
    target_link_options(${target} PRIVATE -nostdlib -Wl,--no-undefined)
    target_link_libraries(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# zelk_shared_library(<name> SOURCES <files...> HEADER <public header>
#                     EXPORTS <version script> [LIBS <libraries>]
#                     [PRIVATE_INCLUDES <dirs>] [CPU_LEVELS])
# The library, its CMake package target and pkg-config file; with
# CPU_LEVELS and ZELK_BUILD_CPU_LEVELS also a build per level, target
# <name>_<level> (zelk_level_target), in <this binary dir>/<level>/ and
# installed as <prefix>/lib/glibc-hwcaps/<level>/lib<name>.so.1 alone: no
# development link, no package target, no pkg-config file, as nothing links
# against it but through the baseline's soname. Outside the baseline's own
# directory in the build tree, so that the tests that find the baseline
# through their RUNPATH load it and not the level build.
function(zelk_shared_library name)
  cmake_parse_arguments(ARG "CPU_LEVELS" "HEADER;EXPORTS" "SOURCES;LIBS;PRIVATE_INCLUDES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  zelk_shared_object_settings(${name} ${name} ${ARG_EXPORTS} ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES PUBLIC_HEADER ${ARG_HEADER})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_include_directories(${name} PRIVATE ${ARG_PRIVATE_INCLUDES})
  string(REGEX REPLACE "^zelk_" "" short_name ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${short_name})
  add_library(zelk::${short_name} ALIAS ${name})
  install(TARGETS ${name} EXPORT zelkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  if(ARG_CPU_LEVELS AND ZELK_BUILD_CPU_LEVELS)
    foreach(level IN LISTS ZELK_CPU_LEVELS)
      zelk_level_target(target ${name} ${level})
      add_library(${target} SHARED ${ARG_SOURCES})
      zelk_shared_object_settings(${target} ${name} ${ARG_EXPORTS} ${ARG_LIBS})
      zelk_cpu_level_options(${target} ${level})
      target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include
                                                   ${ARG_PRIVATE_INCLUDES})
      # Named after the level, which the tests check; a multi-config
      # generator's configuration comes before it (a generator expression
      # keeps it from appending its own after).
      get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
      if(multi_config)
        set(level_dir ${CMAKE_CURRENT_BINARY_DIR}/$<CONFIG>/${level})
      else()
        set(level_dir ${CMAKE_CURRENT_BINARY_DIR}/${level})
      endif()
      set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${level_dir})
      install(TARGETS ${target}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/glibc-hwcaps/${level} NAMELINK_SKIP)
    endforeach()
  endif()

  set(PC_NAME ${name})
  # Relative to the file's own place, as libdir is, unless the headers go
  # to an absolute directory.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
  else()
    set(PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
