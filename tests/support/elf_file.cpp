#include "support/elf_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace tarvex::test {

namespace {

// The value at `offset` of `data`, or false when it does not fit.
template <typename T>
bool at(const std::string& data, std::size_t offset, T* value) {
  if (offset > data.size() || data.size() - offset < sizeof(T)) return false;
  std::memcpy(value, data.data() + offset, sizeof(T));
  return true;
}

std::string textAt(const std::string& data, std::size_t offset) {
  if (offset >= data.size()) return {};
  return std::string(data.c_str() + offset, strnlen(data.c_str() + offset, data.size() - offset));
}

}  // namespace

DynamicLinking readDynamicLinking(const std::string& path) {
  DynamicLinking result;
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  if (!at(data, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return result;
  auto section = [&](unsigned index, Elf64_Shdr* s) {
    return at(data, header.e_shoff + std::size_t{index} * header.e_shentsize, s);
  };
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s, strings;
    if (!section(i, &s) || (s.sh_type != SHT_DYNAMIC && s.sh_type != SHT_DYNSYM)) continue;
    if (!section(s.sh_link, &strings)) return result;
    if (s.sh_type == SHT_DYNAMIC) {
      result.read = true;
      Elf64_Dyn entry;
      for (std::size_t at_ = s.sh_offset; at(data, at_, &entry) && entry.d_tag != DT_NULL; at_ += sizeof entry)
        if (entry.d_tag == DT_NEEDED) result.needed.push_back(textAt(data, strings.sh_offset + entry.d_un.d_val));
      continue;
    }
    Elf64_Sym symbol;
    for (std::size_t at_ = s.sh_offset + sizeof symbol; at_ < s.sh_offset + s.sh_size && at(data, at_, &symbol);
         at_ += sizeof symbol) {
      std::string name = textAt(data, strings.sh_offset + symbol.st_name);
      if (name.empty()) continue;
      if (symbol.st_shndx == SHN_UNDEF) result.undefined.insert(name);
      else result.exported.insert(name);
    }
  }
  return result;
}

}  // namespace tarvex::test
