// SPDX-License-Identifier: MIT
// The dynamic linking properties of the built libzelk_c_runner_utils, read
// from the file itself: the ones every zelk library shares, and what the
// printers need from the C library.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "link_properties.h"

namespace {

using zelk_test::ElfFile;
using zelk_test::LibraryFileProperty;
using zelk_test::LinkProperty;

const std::string kLibraryFile = ZELK_C_RUNNER_UTILS_FILE;
const std::set<std::string> kPrinters = {"printI64",  "printU64",   "printF32",   "printF64",
                                         "printOpen", "printClose", "printComma", "printNewline"};

// The printers write through these and nothing else of the C library.
const std::vector<LinkProperty> kOwnProperties = {
    {"needed_is_exactly_libc",
     [](const ElfFile &elf) { return zelk_test::expect_strings(elf, DT_NEEDED, {"libc.so.6"}); },
     true},
    {"undefined_are_exactly_the_stream_functions_and_stdout",
     [](const ElfFile &elf) {
       return zelk_test::expect_undefined(elf, {"fprintf", "fwrite", "fputc", "stdout"});
     },
     true},
};

TEST_P(LibraryFileProperty, Holds) {
  zelk_test::expect_holds(GetParam(), kLibraryFile, zelk_test::kInstrumentedLink);
}

INSTANTIATE_TEST_SUITE_P(RunnerUtils, LibraryFileProperty,
                         ::testing::ValuesIn(zelk_test::shared_link_properties(
                             "libzelk_c_runner_utils.so.1", kPrinters, kOwnProperties)),
                         zelk_test::link_property_name);

}  // namespace
