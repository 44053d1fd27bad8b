// SPDX-License-Identifier: MIT
// The dynamic linking properties of the built libzelk_test_cblas, read from
// the file itself. One named test per property: the ones every zelk library
// shares, and its own: a file named by its soname that needs nothing at all.
// The file is this build's, or the one ZELK_TEST_CBLAS_FILE names in the
// environment (the builds with users' linker flags, tests/build_flags; the
// level builds, in the build tree and installed).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "link_properties.h"

namespace {

using zelk_test::ElfFile;
using zelk_test::LibraryFileProperty;
using zelk_test::LinkProperty;

const std::string kLibraryFile =
    std::getenv("ZELK_TEST_CBLAS_FILE") ? std::getenv("ZELK_TEST_CBLAS_FILE") : ZELK_TEST_CBLAS_FILE;
const std::string kSoname = "libzelk_test_cblas.so.1";
const std::set<std::string> kRoutines = {"zelk_test_cblas_sdot", "zelk_test_cblas_sgemm"};

// Installed as a real file of the soname's name, and linked without even the
// C library.
const std::vector<LinkProperty> kOwnProperties = {
    {"file_is_named_by_its_soname",
     [](const ElfFile &) -> std::string {
       const std::string base = kLibraryFile.substr(kLibraryFile.rfind('/') + 1);
       struct stat st {};
       if (lstat(kLibraryFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
         return kLibraryFile + " is not a regular file";
       return base == kSoname ? "" : "the built file is named " + base;
     }},
    {"no_needed_libraries",
     [](const ElfFile &elf) { return zelk_test::expect_strings(elf, DT_NEEDED, {}); }, true},
    {"no_undefined_symbols",
     [](const ElfFile &elf) { return zelk_test::expect_undefined(elf, {}); }, true},
};

TEST_P(LibraryFileProperty, Holds) {
  zelk_test::expect_holds(GetParam(), kLibraryFile, zelk_test::kInstrumentedLink);
}

INSTANTIATE_TEST_SUITE_P(
    TestCblas, LibraryFileProperty,
    ::testing::ValuesIn(zelk_test::shared_link_properties(kSoname, kRoutines, kOwnProperties)),
    zelk_test::link_property_name);

}  // namespace
