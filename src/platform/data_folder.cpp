#include "platform/data_folder.h"

#include <dirent.h>

#include <algorithm>

#include "platform/paths.h"

namespace tarvex {

std::string dataFolder() {
  std::string program = programFolder();
  if (isFolder(program + "gfx/")) return program;
  return program + "../share/tarvex/";
}

std::string gfxFolder() { return dataFolder() + "gfx/"; }

std::string manualPath() {
  std::string beside = programFolder() + "doc/manual.html";
  if (isRegularFile(beside)) return beside;
  return programFolder() + "../share/doc/tarvex/manual.html";
}

std::vector<std::string> listFiles(const std::string& folder, std::string_view suffix) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !name.ends_with(suffix)) continue;
    if (isRegularFile(withTrailingSlash(folder) + std::string(name))) names.emplace_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarvex
