#ifndef ZELTO_TEST_ELF_FILE_H
#define ZELTO_TEST_ELF_FILE_H

// What a test reads from a built ELF file: the names a program that loads
// it can bind, and its run paths. A file too short to be ELF gives nothing.

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace elfFile {

// The file's bytes; empty when it cannot be read.
inline std::vector<char> contents(const char* file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  std::vector<char> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Calls visit(section, base) for each section of the given type.
template <class Visit>
void forEachSection(const std::vector<char>& bytes, Elf64_Word type,
                    Visit visit) {
  if (bytes.size() < sizeof(Elf64_Ehdr)) return;
  const char* base = bytes.data();
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
  const auto* sections =
      reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i)
    if (sections[i].sh_type == type)
      visit(sections[i], base, base + sections[sections[i].sh_link].sh_offset);
}

// The names that the file's dynamic symbol table defines with default
// visibility, sorted: what a program that loads the file can bind.
inline std::vector<std::string> exportedNames(const char* file) {
  std::vector<std::string> names;
  forEachSection(contents(file), SHT_DYNSYM,
                 [&](const Elf64_Shdr& section, const char* base,
                     const char* strings) {
    const auto* symbols =
        reinterpret_cast<const Elf64_Sym*>(base + section.sh_offset);
    const std::size_t count = section.sh_size / section.sh_entsize;
    for (std::size_t s = 0; s < count; ++s) {
      const Elf64_Sym& sym = symbols[s];
      const int binding = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0) continue;
      if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
      if (ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) continue;
      names.push_back(strings + sym.st_name);
    }
  });
  std::sort(names.begin(), names.end());
  return names;
}

// The run paths (DT_RUNPATH and DT_RPATH entries) of the file's dynamic
// section, as written.
inline std::vector<std::string> runPaths(const char* file) {
  std::vector<std::string> paths;
  forEachSection(contents(file), SHT_DYNAMIC,
                 [&](const Elf64_Shdr& section, const char* base,
                     const char* strings) {
    const auto* entries =
        reinterpret_cast<const Elf64_Dyn*>(base + section.sh_offset);
    const std::size_t count = section.sh_size / sizeof(Elf64_Dyn);
    for (std::size_t e = 0; e < count && entries[e].d_tag != DT_NULL; ++e)
      if (entries[e].d_tag == DT_RUNPATH || entries[e].d_tag == DT_RPATH)
        paths.push_back(strings + entries[e].d_un.d_val);
  });
  return paths;
}

}  // namespace elfFile

#endif
