// SPDX-License-Identifier: MIT
#include "link_properties.h"

#include <cctype>
#include <sstream>

namespace zelk_test {
namespace {

// Checks the dynamic entries, symbols and segments of a built ELF library through a table of named
// checks. Each check returns a text saying what is wrong, and an empty text means that the
// property holds. shared_link_properties builds the common entries and appends the library's own;
// expect_holds then opens the file, runs one entry and turns its text into a test failure. The
// small helpers at the top format values for those texts and for test names.
std::string hex_listed(const std::vector<std::uint64_t> &values) {
  std::ostringstream out;
  out << std::hex << std::showbase << "[";
  const char *separator = "";
  for (const auto v : values) {
    out << separator << v;
    separator = ", ";
  }
  out << "]";
  return out.str();
}

std::vector<DynamicSymbol> defined_symbols(const ElfFile &elf) {
  std::vector<DynamicSymbol> out;
  for (const auto &s : elf.symbols())
    if (s.defined) out.push_back(s);
  return out;
}

// Test names may hold letters, digits and '_' only.
std::string identifier(const std::string &text) {
  // Replaces byte by byte, so "liba.so.1" becomes "liba_so_1"; names that differ only in
  // punctuation come out equal.
  std::string out = text;
  // The cast is needed because isalnum is undefined for negative char values other than EOF.
  for (auto &c : out)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return out;
}

}  // namespace

std::string joined(const std::vector<std::string> &items) {
  std::string out = "[";
  // A size above 1 means something already follows the bracket, so "a" and "b" give "[a, b]" and
  // no items give "[]".
  for (const auto &s : items) out += (out.size() > 1 ? ", " : "") + s;
  return out + "]";
}

std::string joined(const std::multiset<std::string> &items) {
  return joined(std::vector<std::string>(items.begin(), items.end()));
}

std::string joined(const std::set<std::string> &items) {
  return joined(std::vector<std::string>(items.begin(), items.end()));
}

std::string expect_strings(const ElfFile &elf, std::int64_t tag, const std::vector<std::string> &want) {
  // Compares whole vectors: order and repeats count, and an empty want demands that the tag yields
  // no strings.
  const auto got = elf.strings(tag);
  return got == want ? "" : "is " + joined(got) + ", want " + joined(want);
}

std::string expect_undefined(const ElfFile &elf, const std::set<std::string> &want) {
  // A multiset, so a name that is undefined twice fails even though want can hold it only once.
  std::multiset<std::string> undefined;
  for (const auto &s : elf.symbols())  // the null entry is not among them
    if (!s.defined) undefined.insert(s.name);
  return undefined == std::multiset<std::string>(want.begin(), want.end())
             ? ""
             : "undefined symbols are " + joined(undefined) + ", want " + joined(want);
}

std::vector<LinkProperty> shared_link_properties(const std::string &soname,
                                                 const std::set<std::string> &exports,
                                                 const std::vector<LinkProperty> &own) {
  // The checks capture soname and exports by value, because they run after this function has
  // returned and its arguments may be gone.
  std::vector<LinkProperty> list = {
      {"soname_is_" + identifier(soname),
       [soname](const ElfFile &elf) { return expect_strings(elf, DT_SONAME, {soname}); }},
      {"runpath_is_origin_lib",
       [](const ElfFile &elf) { return expect_strings(elf, DT_RUNPATH, {"$ORIGIN/../lib"}); }},
      {"no_rpath", [](const ElfFile &elf) { return expect_strings(elf, DT_RPATH, {}); }},
      {"flags_1_is_exactly_nodelete",
       [](const ElfFile &elf) {
         const auto got = elf.values(DT_FLAGS_1);
         // Compares the list of entries, not one bit: a missing entry, a second one or an extra
         // flag, as in 0x9, all fail.
         return got == std::vector<std::uint64_t>{DF_1_NODELETE}
                    ? ""
                    : "DT_FLAGS_1 is " + hex_listed(got) + ", want only DF_1_NODELETE (0x8)";
       }},
      {"no_dt_flags",
       [](const ElfFile &elf) {
         // Tests for presence, so even an entry with value 0 is reported.
         const auto got = elf.values(DT_FLAGS);
         return got.empty() ? "" : "DT_FLAGS is present: " + hex_listed(got);
       }},
      // A multiset, so that a name exported twice is caught too.
      {"exports_exactly_the_expected_functions",
       [exports](const ElfFile &elf) {
         std::multiset<std::string> names;
         for (const auto &s : defined_symbols(elf)) names.insert(s.name);
         return names == std::multiset<std::string>(exports.begin(), exports.end())
                    ? ""
                    : "defined dynamic symbols are " + joined(names) + ", want " + joined(exports);
       }},
      {"exports_are_global_default_functions",
       [](const ElfFile &elf) {
         // Collects every offender before reporting, so one run shows them all. A weak or
         // protected function fails here as well as a data object.
         std::vector<std::string> wrong;
         for (const auto &s : defined_symbols(elf))
           if (s.type != STT_FUNC || s.binding != STB_GLOBAL || s.visibility != STV_DEFAULT)
             wrong.push_back(s.name + " (type " + std::to_string(s.type) + ", binding " +
                             std::to_string(s.binding) + ", visibility " + std::to_string(s.visibility) +
                             ")");
         return wrong.empty() ? "" : "not FUNC/GLOBAL/DEFAULT: " + joined(wrong);
       }},
      {"exports_are_unversioned",
       [](const ElfFile &elf) {
         std::vector<std::string> versioned;
         for (const auto &s : defined_symbols(elf))
           if (s.versioned) versioned.push_back(s.name);
         return versioned.empty() ? "" : "versioned exports: " + joined(versioned);
       }},
      {"no_data_object_exported",
       [](const ElfFile &elf) {
         std::vector<std::string> objects;
         for (const auto &s : defined_symbols(elf))
           if (s.type == STT_OBJECT || s.type == STT_TLS || s.type == STT_COMMON) objects.push_back(s.name);
         return objects.empty() ? "" : "data objects exported: " + joined(objects);
       }},
      {"stack_not_executable",
       [](const ElfFile &elf) -> std::string {
         const Elf64_Phdr *stack = elf.segment(PT_GNU_STACK);
         // Must come before the flags are read, since a missing segment is a null pointer.
         if (stack == nullptr) return "no PT_GNU_STACK segment (the loader would assume an executable stack)";
         return (stack->p_flags & PF_X) ? "PT_GNU_STACK asks for an executable stack" : "";
       }},
      {"has_relro_segment",
       [](const ElfFile &elf) {
         return elf.segment(PT_GNU_RELRO) != nullptr ? "" : "no PT_GNU_RELRO segment";
       }},
  };
  // Own entries must not reuse a name from above: link_property_name turns names into test names,
  // which GoogleTest requires to be unique.
  list.insert(list.end(), own.begin(), own.end());
  return list;
}

// Skips before the file is opened. GTEST_SKIP returns from this function only, so a caller's
// statements after the call would still run.
void expect_holds(const LinkProperty &property, const std::string &library_file,
                  bool instrumented_link) {
  if (instrumented_link && property.plain_link_only)
    GTEST_SKIP() << property.name << " holds for the plain link only, not this instrumented one";
  // The file is read anew for each property, so no check depends on another having run.
  const std::string problem = property.problem(ElfFile(library_file));
  EXPECT_TRUE(problem.empty()) << property.name << ": " << problem << " (" << library_file << ")";
}

std::string link_property_name(const ::testing::TestParamInfo<LinkProperty> &info) {
  return info.param.name;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LinkProperty; without it, failures would show the raw bytes of the struct.
void PrintTo(const LinkProperty &property, std::ostream *out) { *out << property.name; }

}  // namespace zelk_test
