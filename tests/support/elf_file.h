// What the dynamic loader reads of an ELF file (the program, a module).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace tarvex::test {

struct DynamicLinking {
  bool read = false;                  // a 64-bit ELF file with a dynamic section
  std::vector<std::string> needed;    // DT_NEEDED entries, in order
  std::set<std::string> exported;     // defined dynamic symbols
  std::set<std::string> undefined;    // dynamic symbols it takes from others
};

DynamicLinking readDynamicLinking(const std::string& path);

}  // namespace tarvex::test
