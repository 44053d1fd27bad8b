# SPDX-License-Identifier: MIT
cmake_policy(VERSION 3.16)
# cmake -DPREFIX=<install> -DLEVELS=<x86-64-v3;...> -P check_level_files.cmake
# The level builds in a fresh install: <prefix>/lib/glibc-hwcaps holds one
# directory per level and each of them the real file libzelk_test_cblas.so.1
# alone (no development link, no other library), while the CMake package
# and the pkg-config files name none of them: consumers link against the
# baseline, and the loader substitutes the level build at run time.
set(hwcaps "${PREFIX}/lib/glibc-hwcaps")
file(GLOB dirs RELATIVE "${hwcaps}" "${hwcaps}/*")
list(SORT dirs)
set(want ${LEVELS})
list(SORT want)
if(NOT dirs STREQUAL want)
  message(FATAL_ERROR "${hwcaps} holds [${dirs}], want [${want}]")
endif()
foreach(level IN LISTS LEVELS)
  file(GLOB files RELATIVE "${hwcaps}/${level}" "${hwcaps}/${level}/*")
  if(NOT files STREQUAL "libzelk_test_cblas.so.1")
    message(FATAL_ERROR "${hwcaps}/${level} holds [${files}], want the file libzelk_test_cblas.so.1 alone")
  endif()
  if(IS_SYMLINK "${hwcaps}/${level}/libzelk_test_cblas.so.1")
    message(FATAL_ERROR "${hwcaps}/${level}/libzelk_test_cblas.so.1 is a symbolic link, not the library")
  endif()
endforeach()
file(GLOB_RECURSE package_files "${PREFIX}/lib/cmake/*" "${PREFIX}/lib/pkgconfig/*")
if(NOT package_files)
  message(FATAL_ERROR "no CMake package or pkg-config files under ${PREFIX}/lib")
endif()
foreach(file IN LISTS package_files)
  file(STRINGS "${file}" naming REGEX "glibc-hwcaps|x86[-_]64[-_]v")
  if(naming)
    message(FATAL_ERROR "${file} names a level build: ${naming}")
  endif()
endforeach()
