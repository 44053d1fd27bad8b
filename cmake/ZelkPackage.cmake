# SPDX-License-Identifier: MIT
# CMake package "zelk": find_package(zelk CONFIG) gives zelk::test_cblas
# and zelk::c_runner_utils. CMake packages have no licence field: the
# config file names the licence in a comment, and the licence text installs
# beside the documentation, as the MIT licence asks of every copy.
include(CMakePackageConfigHelpers)
set(ZELK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelk)
install(EXPORT zelkTargets NAMESPACE zelk:: DESTINATION ${ZELK_CMAKE_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/zelkConfig.cmake
  "# zelk ${PROJECT_VERSION}: ${PROJECT_DESCRIPTION}.\n"
  "# The licence text: <prefix>/${CMAKE_INSTALL_DATAROOTDIR}/doc/zelk/LICENSE.\n"
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/zelkTargets.cmake\")\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zelkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zelkConfig.cmake
              ${PROJECT_BINARY_DIR}/zelkConfigVersion.cmake
        DESTINATION ${ZELK_CMAKE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelk)
