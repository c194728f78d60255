#include "platform/data_folder.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"

namespace tarvex {

namespace {

// `fromBin` (ending in "/") taken from the executable's folder, without the
// "bin/../" detour, so that messages show the plain path.
std::string installedFolder(std::string_view fromBin) {
  std::filesystem::path folder = std::filesystem::path(programFolder() + std::string(fromBin)).lexically_normal();
  return withTrailingSlash(folder.string());
}

// programFolder() + `besideName` when that file exists, else the installed one.
std::string besideOrInstalled(std::string_view besideName, std::string_view fromBin, std::string_view name) {
  std::string beside = programFolder() + std::string(besideName);
  if (isRegularFile(beside)) return beside;
  return installedFolder(fromBin) + std::string(name);
}

}  // namespace

std::string dataFolder() {
  std::string program = programFolder();
  if (isFolder(program + "gfx/")) return program;
  return installedFolder(TARVEX_DATADIR_FROM_BIN);
}

std::string gfxFolder() { return dataFolder() + "gfx/"; }

std::string manualPath() { return besideOrInstalled("doc/manual.html", TARVEX_DOCDIR_FROM_BIN, "manual.html"); }

std::string modulePath(std::string_view fileName) {
  return besideOrInstalled(fileName, TARVEX_MODULEDIR_FROM_BIN, fileName);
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
