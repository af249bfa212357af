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

// Whether a symbol of the dynamic symbol table is one that the file defines
// with default visibility: a name that a program loading the file can bind.
inline bool isExported(const Elf64_Sym& sym) {
  const int binding = ELF64_ST_BIND(sym.st_info);
  return sym.st_shndx != SHN_UNDEF && sym.st_name != 0 &&
         (binding == STB_GLOBAL || binding == STB_WEAK) &&
         ELF64_ST_VISIBILITY(sym.st_other) == STV_DEFAULT;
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
    for (std::size_t s = 0; s < count; ++s)
      if (isExported(symbols[s])) names.push_back(strings + symbols[s].st_name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

// The names that the file exports (as exportedNames gives them) and yet
// reaches through a relocation that the loader resolves, sorted: its own
// entry points that it calls through the global scope, where a library of
// the same names loaded earlier, or the program itself, would take the
// calls over.
inline std::vector<std::string> ownNamesBoundByTheLoader(const char* file) {
  const std::vector<char> bytes = contents(file);
  std::vector<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  const char* base = bytes.data();
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
  const auto* sections =
      reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_RELA) continue;
    const Elf64_Shdr& table = sections[sections[i].sh_link];
    if (table.sh_type != SHT_DYNSYM) continue;
    const auto* symbols =
        reinterpret_cast<const Elf64_Sym*>(base + table.sh_offset);
    const char* strings = base + sections[table.sh_link].sh_offset;
    const auto* relocations =
        reinterpret_cast<const Elf64_Rela*>(base + sections[i].sh_offset);
    const std::size_t count = sections[i].sh_size / sizeof(Elf64_Rela);
    for (std::size_t r = 0; r < count; ++r) {
      const std::size_t index = ELF64_R_SYM(relocations[r].r_info);
      if (index != 0 && isExported(symbols[index]))
        names.push_back(strings + symbols[index].st_name);
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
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
