#include "cli/profile.h"

#include "cli/options.h"
#include "core/settings.h"
#include "core/text.h"
#include "persist/ini_file.h"

namespace tarvex {

namespace {

// Profile values: texts lose their blanks, the filename mask only its quotes
// (blanks inside them stay).
std::string profileValue(const OptionRow& row, std::string_view value) {
  if (row.kind != ValueKind::Text) return std::string(value);
  if (row.name == "--FILENAME-MASK") {
    size_t begin = value.find_first_not_of('"');
    if (begin == std::string_view::npos) return {};
    size_t end = value.find_last_not_of('"');
    return std::string(value.substr(begin, end - begin + 1));
  }
  return std::string(trimBlanks(value));
}

}  // namespace

bool LoadProfile(const std::string& path) {
  if (path.empty()) return false;
  std::optional<IniFile> file = readIniFile(path);
  if (!file) return false;
  for (const IniEntry& entry : file->entriesOf("CLI")) {
    const OptionRow* row = findOption(toUpperAscii(entry.key), kProfileFile);
    if (row) applyOptionValue(*row, profileValue(*row, entry.value), settings());
  }
  return true;
}

}  // namespace tarvex
