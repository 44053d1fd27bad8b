/* SPDX-License-Identifier: MIT */
// The dynamic linking properties both shared libraries get from
// cmake/ZelkLibrary.cmake, as a table of named checks of the built file. Each
// ELF test runs this table plus the entries that only its library has.
#ifndef ZELK_TEST_SUPPORT_LINK_PROPERTIES_H
#define ZELK_TEST_SUPPORT_LINK_PROPERTIES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "elf_file.h"

namespace zelk_test {

// Defined per test target, not for this library: only the target knows
// whether the library it reads was linked with the sanitizer runtimes.
#ifdef ZELK_INSTRUMENTED_LINK
constexpr bool kInstrumentedLink = true;
#else
constexpr bool kInstrumentedLink = false;
#endif

struct LinkProperty {
  std::string name;  // a test name: letters, digits and '_' only
  // What is wrong with the file, or nothing.
  std::function<std::string(const ElfFile &)> problem;
  // Sanitizer builds link the runtimes and the normal start files in.
  bool plain_link_only = false;
};

std::string joined(const std::vector<std::string> &items);
std::string joined(const std::multiset<std::string> &items);
std::string joined(const std::set<std::string> &items);

// What is wrong unless the strings the entries with this tag name
// (DT_NEEDED, DT_SONAME, ...) are exactly want, in that order.
std::string expect_strings(const ElfFile &elf, std::int64_t tag, const std::vector<std::string> &want);
// What is wrong unless the undefined dynamic symbols are exactly want.
std::string expect_undefined(const ElfFile &elf, const std::set<std::string> &want);

// The properties every library built by zelk_shared_library has: this soname,
// RUNPATH $ORIGIN/../lib and no RPATH, FLAGS_1 NODELETE and no DT_FLAGS,
// exactly these exports (unversioned global default functions, no data),
// a non-executable stack and RELRO; then the library's own entries.
std::vector<LinkProperty> shared_link_properties(const std::string &soname,
                                                 const std::set<std::string> &exports,
                                                 const std::vector<LinkProperty> &own);

// The body of each parameterized test: skips what the instrumented link does
// not promise, else reports the problem under the property's name.
void expect_holds(const LinkProperty &property, const std::string &library_file,
                  bool instrumented_link);

// Each ELF test defines Holds on this and instantiates it over its table.
class LibraryFileProperty : public ::testing::TestWithParam<LinkProperty> {};

std::string link_property_name(const ::testing::TestParamInfo<LinkProperty> &info);
void PrintTo(const LinkProperty &property, std::ostream *out);

}  // namespace zelk_test

#endif
