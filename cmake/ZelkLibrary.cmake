# SPDX-License-Identifier: MIT
# zelk_shared_library(<name> SOURCES <files...> HEADER <public header>
#                     [LIBS <libraries linked explicitly>])
#
# One place for the link settings both deliverables share:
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
# protector (its check would be an undefined reference) and no automatic
# initialisation of variables: -ftrivial-auto-var-init=pattern or =zero,
# a common hardening flag, fills the kernels' stack buffers with calls of
# memset, which a library linked against nothing cannot resolve, and the
# code reads nothing before writing it. (GCC 11 has neither that option nor
# the user's.) Each option as the compiler in use accepts it
# (ZelkCheckedOptions.cmake). Also given to the static internal view that
# white-box tests link (test_blas/CMakeLists.txt), so that the code and
# frames they test are the shipped ones.
zelk_checked_options(ZELK_LIBRARY_OPTIONS CXX
  -Wall -Wextra -Werror=return-type -fno-exceptions -fno-rtti)
zelk_checked_options(ZELK_LIBRARY_PLAIN_OPTIONS CXX
  -fno-stack-protector -ftrivial-auto-var-init=uninitialized)

function(zelk_library_compile_settings target)
  target_compile_options(${target} PRIVATE ${ZELK_LIBRARY_OPTIONS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  zelk_exact_float_semantics(${target})
  if(NOT ZELK_INSTRUMENTED)
    target_compile_options(${target} PRIVATE ${ZELK_LIBRARY_PLAIN_OPTIONS})
  endif()
endfunction()

function(zelk_shared_library name)
  cmake_parse_arguments(ARG "" "HEADER;EXPORTS" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${name}
    SOVERSION ${ZELK_SOVERSION}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN/../lib"
    PUBLIC_HEADER ${ARG_HEADER}
    LINK_DEPENDS ${ARG_EXPORTS})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  zelk_library_compile_settings(${name})
  target_link_options(${name} PRIVATE -Wl,--version-script=${ARG_EXPORTS})
  # The dynamic section's settings as link items, not link options: the link
  # line puts the user's CMAKE_SHARED_LINKER_FLAGS (LDFLAGS, a parent's
  # flags) after the options and before the items, and where two settings
  # contradict the last wins. So hardening flags such as -Wl,-z,now, which
  # distributions add, or -Wl,--disable-new-dtags cannot give the libraries
  # BIND_NOW or an RPATH.
  target_link_libraries(${name} PRIVATE
    -Wl,--enable-new-dtags -Wl,-z,nodelete -Wl,-z,relro -Wl,-z,lazy -Wl,-z,noexecstack)
  # Instrumented builds (ZelkSanitizers.cmake) call into runtimes that need
  # the normal start files and libraries, and with clang those resolve from
  # the executable: no -nostdlib and no --no-undefined there.
  if(NOT ZELK_INSTRUMENTED)
    target_link_options(${name} PRIVATE -nostdlib -Wl,--no-undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
  string(REGEX REPLACE "^zelk_" "" short_name ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${short_name})
  add_library(zelk::${short_name} ALIAS ${name})
  install(TARGETS ${name} EXPORT zelkTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
