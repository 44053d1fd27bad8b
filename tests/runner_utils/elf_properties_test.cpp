// The dynamic linking properties of the built libzelk_c_runner_utils, read
// from the file itself.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elf_file.h"

namespace {

using zelk_test::ElfFile;

std::string joined(const std::vector<std::string> &items) {
  std::string out = "[";
  for (const auto &s : items) out += (out.size() > 1 ? ", " : "") + s;
  return out + "]";
}

std::string joined(const std::set<std::string> &items) {
  return joined(std::vector<std::string>(items.begin(), items.end()));
}

#ifdef ZELK_INSTRUMENTED_LINK
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif

// Each check returns what is wrong, or nothing.
struct Property {
  const char *name;
  std::function<std::string(const ElfFile &)> problem;
  bool plain_link_only = false;  // does not hold for a sanitizer build
};

std::string expect_strings(const ElfFile &elf, std::int64_t tag,
                           const std::vector<std::string> &want) {
  const auto got = elf.strings(tag);
  return got == want ? "" : "is " + joined(got) + ", want " + joined(want);
}

const std::set<std::string> kPrinters = {"printI64",  "printU64",   "printF32",   "printF64",
                                         "printOpen", "printClose", "printComma", "printNewline"};

const std::vector<Property> kProperties = {
    {"soname",
     [](const ElfFile &elf) {
       return expect_strings(elf, DT_SONAME, {"libzelk_c_runner_utils.so.1"});
     }},
    {"RUNPATH",
     [](const ElfFile &elf) { return expect_strings(elf, DT_RUNPATH, {"$ORIGIN/../lib"}); }},
    {"no RPATH", [](const ElfFile &elf) { return expect_strings(elf, DT_RPATH, {}); }},
    {"NEEDED", [](const ElfFile &elf) { return expect_strings(elf, DT_NEEDED, {"libc.so.6"}); },
     true},
    {"FLAGS_1 exactly NODELETE",
     [](const ElfFile &elf) -> std::string {
       const auto flags = elf.values(DT_FLAGS_1);
       if (flags == std::vector<std::uint64_t>{DF_1_NODELETE}) return "";
       if (flags.empty()) return "missing";
       std::ostringstream out;
       out << "is" << std::hex << std::showbase;
       for (auto f : flags) out << " " << f;
       return out.str() + ", want only DF_1_NODELETE (0x8)";
     }},
    {"no DT_FLAGS",
     [](const ElfFile &elf) -> std::string {
       return elf.values(DT_FLAGS).empty() ? "" : "present";
     }},
    {"exports exactly the eight printers",
     [](const ElfFile &elf) -> std::string {
       std::set<std::string> exported;
       for (const auto &s : elf.symbols())
         if (s.defined) exported.insert(s.name);
       return exported == kPrinters ? "" : "exported " + joined(exported);
     }},
    {"exports are FUNC GLOBAL DEFAULT without version",
     [](const ElfFile &elf) -> std::string {
       std::vector<std::string> wrong;
       for (const auto &s : elf.symbols())
         if (s.defined && (s.type != STT_FUNC || s.binding != STB_GLOBAL ||
                           s.visibility != STV_DEFAULT || s.versioned))
           wrong.push_back(s.name);
       return wrong.empty() ? "" : "not so: " + joined(wrong);
     }},
    {"no data object exported",
     [](const ElfFile &elf) -> std::string {
       std::vector<std::string> data;
       for (const auto &s : elf.symbols())
         if (s.defined && (s.type == STT_OBJECT || s.type == STT_TLS || s.type == STT_COMMON))
           data.push_back(s.name);
       return data.empty() ? "" : "exported " + joined(data);
     }},
    {"undefined symbols exactly the stream functions and stdout",
     [](const ElfFile &elf) -> std::string {
       std::set<std::string> undefined;
       for (const auto &s : elf.symbols())
         if (!s.defined) undefined.insert(s.name);
       const std::set<std::string> want = {"fprintf", "fwrite", "fputc", "stdout"};
       return undefined == want ? "" : "are " + joined(undefined);
     },
     true},
    {"non-executable stack",
     [](const ElfFile &elf) -> std::string {
       const auto *stack = elf.segment(PT_GNU_STACK);
       if (stack == nullptr) return "no PT_GNU_STACK (the default stack is executable)";
       return (stack->p_flags & PF_X) ? "PT_GNU_STACK is executable" : "";
     }},
    {"RELRO",
     [](const ElfFile &elf) -> std::string {
       return elf.has_segment(PT_GNU_RELRO) ? "" : "no PT_GNU_RELRO";
     }},
};

TEST(RunnerUtilsElf, LinkProperties) {
  const ElfFile elf(ZELK_C_RUNNER_UTILS_FILE);
  for (const auto &property : kProperties) {
    if (kInstrumented && property.plain_link_only) continue;
    const std::string problem = property.problem(elf);
    EXPECT_EQ(problem, "") << ZELK_C_RUNNER_UTILS_FILE << ": " << property.name << " " << problem;
  }
}

}  // namespace
