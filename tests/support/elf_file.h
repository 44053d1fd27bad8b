/* SPDX-License-Identifier: MIT */
// A small reader of the dynamic linking facts of a 64-bit ELF shared object,
// for tests that check what the linker produced.
#ifndef ZELK_TEST_SUPPORT_ELF_FILE_H
#define ZELK_TEST_SUPPORT_ELF_FILE_H

#include <elf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelk_test {

struct DynamicEntry {
  std::int64_t tag;
  std::uint64_t value;
};

struct DynamicSymbol {
  std::string name;
  unsigned char type;        // STT_*
  unsigned char binding;     // STB_*
  unsigned char visibility;  // STV_*
  bool defined;              // st_shndx != SHN_UNDEF
  bool versioned;            // has a version other than local/global base
};

class ElfFile {
 public:
  // Reads the whole file; throws std::runtime_error if it is not a 64-bit
  // little-endian ELF file with a dynamic section.
  explicit ElfFile(const std::string &path);

  const std::vector<DynamicEntry> &dynamic() const { return dynamic_; }
  const std::vector<DynamicSymbol> &symbols() const { return symbols_; }
  const std::vector<Elf64_Phdr> &segments() const { return segments_; }

  // Entries with the given tag, and strings they name (DT_NEEDED, DT_SONAME,
  // DT_RUNPATH, DT_RPATH).
  std::vector<std::uint64_t> values(std::int64_t tag) const;
  std::vector<std::string> strings(std::int64_t tag) const;
  bool has_segment(std::uint32_t type) const;
  const Elf64_Phdr *segment(std::uint32_t type) const;

 private:
  std::vector<unsigned char> bytes_;
  std::vector<DynamicEntry> dynamic_;
  std::vector<DynamicSymbol> symbols_;
  std::vector<Elf64_Phdr> segments_;
  std::uint64_t strtab_offset_ = 0;
};

}  // namespace zelk_test

#endif
