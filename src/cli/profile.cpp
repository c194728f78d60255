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

// Why a profile key is skipped: written without its leading "--", read only
// on the command line, or no option at all.
std::string skippedKeyNote(std::string_view key) {
  std::string_view bare = key;
  while (bare.starts_with('-')) bare.remove_prefix(1);
  const std::string dashed = "--" + std::string(bare);
  if (dashed != key && findOption(dashed, kProfileFile))
    return "is not read: option keys begin with \"--\", as in " + dashed;
  if (findOption(key, kCommandLine)) return "is read only on the command line; ignored";
  const std::string nearest = nearestOption(key, kProfileFile);
  return "is no option; ignored" + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
}

}  // namespace

bool LoadProfile(const std::string& path, ConversionSettings& s, CommandNotes* notes) {
  auto fail = [&](std::string reason) {
    if (notes) notes->reason = std::move(reason);
    return false;
  };
  auto warn = [&](std::string text) {
    if (notes) notes->warnings.push_back("profile " + path + ", " + text);
  };
  if (path.empty()) return fail("--profile names no file");
  std::optional<IniFile> file = readIniFile(path);
  if (!file) {
    const std::string problem = fileProblem(path);
    return fail("profile " + absolutePath(path) + " " + (problem.empty() ? "cannot be read" : problem));
  }
  if (!file->hasGroup("CLI")) warn("no group [CLI]: nothing is read from it");
  for (const IniEntry& entry : file->entriesOf("CLI")) {
    const std::string key = toUpperAscii(entry.key);
    const OptionRow* row = findOption(key, kProfileFile);
    if (!row) {
      warn("key " + std::string(entry.key) + " " + skippedKeyNote(key));
      continue;
    }
    const std::string value = profileValue(*row, entry.value);
    applyOptionValue(*row, value, s);
    if (std::string note = optionValueNote(*row, value, s); !note.empty())
      warn("key " + std::string(entry.key) + ": " + note);
  }
  return true;
}

}  // namespace tarvex
