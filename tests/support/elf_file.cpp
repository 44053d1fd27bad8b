// SPDX-License-Identifier: MIT
#include "elf_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zelk_test {
namespace {

// Loads a whole ELF file into memory and decodes its program headers, dynamic entries and dynamic
// symbols once, in the constructor; the query methods then search those decoded lists. Headers and
// table entries are read through a helper that copies them out of the byte buffer by file offset
// and throws when the range ends past the buffer. Strings are looked up from the string table
// offset that the constructor stores, so the byte buffer must stay loaded for later queries.
template <typename T>
T read_at(const std::vector<unsigned char> &bytes, std::uint64_t offset) {
  if (offset + sizeof(T) > bytes.size()) throw std::runtime_error("ELF: read past end of file");
  T value;
  // Copying avoids a misaligned access, since a file offset need not suit T's alignment.
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

}  // namespace

ElfFile::ElfFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

  const auto header = read_at<Elf64_Ehdr>(bytes_, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB)
    throw std::runtime_error(path + " is not a 64-bit little-endian ELF file");

  // The step comes from the header's own entry size, and the 64-bit factor keeps the product from
  // wrapping at 32 bits.
  for (unsigned i = 0; i < header.e_phnum; ++i)
    segments_.push_back(read_at<Elf64_Phdr>(bytes_, header.e_phoff + i * std::uint64_t{header.e_phentsize}));

  // Dynamic entries, from the PT_DYNAMIC segment.
  const Elf64_Phdr *dyn = segment(PT_DYNAMIC);
  if (dyn == nullptr) throw std::runtime_error(path + " has no dynamic segment");
  // Only whole entries are read: with 16-byte entries and a 40-byte segment, those at 0 and 16 are
  // taken and the last 8 bytes ignored.
  for (std::uint64_t off = dyn->p_offset; off + sizeof(Elf64_Dyn) <= dyn->p_offset + dyn->p_filesz;
       off += sizeof(Elf64_Dyn)) {
    const auto entry = read_at<Elf64_Dyn>(bytes_, off);
    if (entry.d_tag == DT_NULL) break;
    dynamic_.push_back({entry.d_tag, entry.d_un.d_val});
  }

  // Dynamic symbols and their versions, from the section headers.
  std::vector<Elf64_Shdr> sections;
  for (unsigned i = 0; i < header.e_shnum; ++i)
    sections.push_back(read_at<Elf64_Shdr>(bytes_, header.e_shoff + i * std::uint64_t{header.e_shentsize}));
  const Elf64_Shdr *dynsym = nullptr;
  const Elf64_Shdr *versym = nullptr;
  // Pointers into sections are taken only now that it is complete, because push_back may move its
  // elements.
  for (const auto &s : sections) {
    if (s.sh_type == SHT_DYNSYM) dynsym = &s;
    if (s.sh_type == SHT_GNU_versym) versym = &s;
  }
  if (dynsym == nullptr) throw std::runtime_error(path + " has no dynamic symbol table");
  strtab_offset_ = sections.at(dynsym->sh_link).sh_offset;
  const std::uint64_t count = dynsym->sh_size / sizeof(Elf64_Sym);
  for (std::uint64_t i = 1; i < count; ++i) {  // entry 0 is the null symbol
    const auto sym = read_at<Elf64_Sym>(bytes_, dynsym->sh_offset + i * sizeof(Elf64_Sym));
    bool versioned = false;
    if (versym != nullptr) {
      const auto v = read_at<Elf64_Half>(bytes_, versym->sh_offset + i * sizeof(Elf64_Half));
      // The top bit marks a hidden version and is masked off: 0x8002 gives 2 and counts as
      // versioned, 0x8001 gives 1 and does not.
      versioned = (v & 0x7fff) > VER_NDX_GLOBAL;
    }
    symbols_.push_back({reinterpret_cast<const char *>(bytes_.data() + strtab_offset_ + sym.st_name),
                        static_cast<unsigned char>(ELF64_ST_TYPE(sym.st_info)),
                        static_cast<unsigned char>(ELF64_ST_BIND(sym.st_info)),
                        static_cast<unsigned char>(ELF64_ST_VISIBILITY(sym.st_other)),
                        sym.st_shndx != SHN_UNDEF, versioned});
  }
}

// Repeated tags, such as several DT_NEEDED, all appear in file order; an absent tag gives an empty
// vector.
std::vector<std::uint64_t> ElfFile::values(std::int64_t tag) const {
  std::vector<std::uint64_t> out;
  for (const auto &e : dynamic_)
    if (e.tag == tag) out.push_back(e.value);
  return out;
}

std::vector<std::string> ElfFile::strings(std::int64_t tag) const {
  // String-valued entries index the dynamic string table, which the section
  // that the symbol table links to also is.
  std::vector<std::string> out;
  for (std::uint64_t v : values(tag))
    out.emplace_back(reinterpret_cast<const char *>(bytes_.data() + strtab_offset_ + v));
  return out;
}

// Returns the first match, or null if there is none; the pointer refers into segments_, so it must
// not outlive this object.
const Elf64_Phdr *ElfFile::segment(std::uint32_t type) const {
  for (const auto &p : segments_)
    if (p.p_type == type) return &p;
  return nullptr;
}

bool ElfFile::has_segment(std::uint32_t type) const { return segment(type) != nullptr; }

}  // namespace zelk_test
