// The dynamic linking properties of the built libzelk_test_cblas, read from
// the file itself. One named test per property.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elf_file.h"

namespace {

using zelk_test::DynamicSymbol;
using zelk_test::ElfFile;

const std::string kLibraryFile = ZELK_TEST_CBLAS_FILE;
const std::string kSoname = "libzelk_test_cblas.so.1";
const std::set<std::string> kRoutines = {"zelk_test_cblas_sdot", "zelk_test_cblas_sgemm"};

template <typename Items>
std::string listed(const Items &items) {
  std::ostringstream out;
  out << "[";
  const char *separator = "";
  for (const auto &item : items) {
    out << separator << item;
    separator = ", ";
  }
  out << "]";
  return out.str();
}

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

#ifdef ZELK_INSTRUMENTED_LINK
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif

// Each property returns what is wrong with the file, or nothing.
struct Property {
  std::string name;
  std::function<std::string(const ElfFile &)> problem;
  // Sanitizer builds link the runtimes and the normal start files in.
  bool plain_link_only = false;
};

const std::vector<Property> &properties() {
  static const std::vector<Property> list = {
      {"soname_is_libzelk_test_cblas_so_1",
       [](const ElfFile &elf) {
         const auto got = elf.strings(DT_SONAME);
         return got == std::vector<std::string>{kSoname} ? "" : "DT_SONAME is " + listed(got);
       }},
      {"file_is_named_by_its_soname",
       [](const ElfFile &) -> std::string {
         const std::string base = kLibraryFile.substr(kLibraryFile.rfind('/') + 1);
         struct stat st {};
         if (lstat(kLibraryFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
           return kLibraryFile + " is not a regular file";
         return base == kSoname ? "" : "the built file is named " + base;
       }},
      {"runpath_is_origin_lib",
       [](const ElfFile &elf) {
         const auto got = elf.strings(DT_RUNPATH);
         return got == std::vector<std::string>{"$ORIGIN/../lib"} ? "" : "DT_RUNPATH is " + listed(got);
       }},
      {"no_rpath",
       [](const ElfFile &elf) {
         const auto got = elf.strings(DT_RPATH);
         return got.empty() ? "" : "DT_RPATH is " + listed(got);
       }},
      {"flags_1_is_exactly_nodelete",
       [](const ElfFile &elf) {
         const auto got = elf.values(DT_FLAGS_1);
         return got == std::vector<std::uint64_t>{DF_1_NODELETE}
                    ? ""
                    : "DT_FLAGS_1 is " + hex_listed(got) + ", want only DF_1_NODELETE (0x8)";
       }},
      {"no_dt_flags",
       [](const ElfFile &elf) {
         const auto got = elf.values(DT_FLAGS);
         return got.empty() ? "" : "DT_FLAGS is present: " + hex_listed(got);
       }},
      {"exports_exactly_the_two_routines",
       [](const ElfFile &elf) {
         std::multiset<std::string> names;
         for (const auto &s : defined_symbols(elf)) names.insert(s.name);
         return names == std::multiset<std::string>(kRoutines.begin(), kRoutines.end())
                    ? ""
                    : "defined dynamic symbols are " + listed(names);
       }},
      {"exports_are_global_default_functions",
       [](const ElfFile &elf) {
         std::vector<std::string> wrong;
         for (const auto &s : defined_symbols(elf))
           if (s.type != STT_FUNC || s.binding != STB_GLOBAL || s.visibility != STV_DEFAULT)
             wrong.push_back(s.name + " (type " + std::to_string(s.type) + ", binding " +
                             std::to_string(s.binding) + ", visibility " + std::to_string(s.visibility) +
                             ")");
         return wrong.empty() ? "" : "not FUNC/GLOBAL/DEFAULT: " + listed(wrong);
       }},
      {"exports_are_unversioned",
       [](const ElfFile &elf) {
         std::vector<std::string> versioned;
         for (const auto &s : defined_symbols(elf))
           if (s.versioned) versioned.push_back(s.name);
         return versioned.empty() ? "" : "versioned exports: " + listed(versioned);
       }},
      {"no_data_object_exported",
       [](const ElfFile &elf) {
         std::vector<std::string> objects;
         for (const auto &s : defined_symbols(elf))
           if (s.type == STT_OBJECT || s.type == STT_TLS || s.type == STT_COMMON) objects.push_back(s.name);
         return objects.empty() ? "" : "data objects exported: " + listed(objects);
       }},
      {"no_needed_libraries",
       [](const ElfFile &elf) {
         const auto got = elf.strings(DT_NEEDED);
         return got.empty() ? "" : "DT_NEEDED is " + listed(got);
       },
       true},
      {"no_undefined_symbols",
       [](const ElfFile &elf) {
         std::vector<std::string> undefined;
         for (const auto &s : elf.symbols())  // the null entry is not among them
           if (!s.defined) undefined.push_back(s.name);
         return undefined.empty() ? "" : "undefined symbols: " + listed(undefined);
       },
       true},
      {"stack_not_executable",
       [](const ElfFile &elf) -> std::string {
         const Elf64_Phdr *stack = elf.segment(PT_GNU_STACK);
         if (stack == nullptr) return "no PT_GNU_STACK segment (the loader would assume an executable stack)";
         return (stack->p_flags & PF_X) ? "PT_GNU_STACK asks for an executable stack" : "";
       }},
      {"has_relro_segment",
       [](const ElfFile &elf) {
         return elf.segment(PT_GNU_RELRO) != nullptr ? "" : "no PT_GNU_RELRO segment";
       }},
  };
  return list;
}

const ElfFile &library() {
  static const ElfFile elf(kLibraryFile);
  return elf;
}

void PrintTo(const Property &p, std::ostream *out) { *out << p.name; }

class LibraryFileProperty : public ::testing::TestWithParam<Property> {};

TEST_P(LibraryFileProperty, Holds) {
  if (kInstrumented && GetParam().plain_link_only)
    GTEST_SKIP() << GetParam().name << " holds for the plain link only, not this instrumented one";
  const std::string problem = GetParam().problem(library());
  EXPECT_TRUE(problem.empty()) << GetParam().name << ": " << problem << " (" << kLibraryFile << ")";
}

INSTANTIATE_TEST_SUITE_P(TestCblas, LibraryFileProperty, ::testing::ValuesIn(properties()),
                         [](const ::testing::TestParamInfo<Property> &info) { return info.param.name; });

}  // namespace
