#include "core/program.h"

#include "platform/desktop.h"

namespace tarvex {

std::string formatVersion(int version) {
  // 270 -> "2" "." "7" "." "0", then a trailing ".0" is dropped.
  const std::string digits = std::to_string(version);
  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1, 1);
  if (digits.size() > 2) text += "." + digits.substr(2);
  if (text.size() > 3 && text.back() == '0') text.resize(3);
  return text;
}

std::string makeTitle(std::string_view name, int version) {
  return std::string(name) + " " + formatVersion(version);
}

const std::string& programTitle() {
  static const std::string title = makeTitle(kProductName, kProgramVersion);
  return title;
}

int centreOnDesktopX(int extent, int fallback) {
  DesktopSize desktop = desktopSize();
  return extent < desktop.width ? (desktop.width - extent) / 2 : fallback;
}

int centreOnDesktopY(int extent, int fallback) {
  DesktopSize desktop = desktopSize();
  return extent < desktop.height ? (desktop.height - extent) / 2 : fallback;
}

int IconMap::find(std::string_view name) const {
  for (const IconSlot& slot : entries)
    if (slot.name == name) return slot.image;
  return -1;
}

static IconMaps& iconMapsRecord() {
  static IconMaps maps;
  return maps;
}

const IconMaps& iconMaps() {
  if (iconMapsRecord().buttons.entries.empty()) fillIconMaps();
  return iconMapsRecord();
}

ProgramPaths& programPaths() {
  static ProgramPaths paths;
  return paths;
}

void fillIconMaps() {
  // Menus and toolbar share the 21 command names; their numbers skip the
  // images that are not used (19, 23, 24 and 43, 47, 48).
  static constexpr std::string_view kCommands[] = {"New",       "Add",         "InFiles",     "InFolder",   "OutFolder",
                                          "OutFormat", "FavFolder",   "ImportFiles", "ExportFiles", "Exit",
                                          "Copy",      "Delete",      "SelectAll",   "Convert",    "Preferences",
                                          "CustomConverter", "Help",  "Email",       "Web",        "Updates",
                                          "About"};
  static const int kMenuNumbers[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 25, 26, 27, 28};
  IconMaps& maps = iconMapsRecord();
  maps = IconMaps{};
  maps.buttons.entries = {{"Convert", 2}, {"InFiles", 3}, {"InFolder", 4}};
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    maps.menu.entries.push_back({kCommands[i], kMenuNumbers[i]});
    maps.toolbar.entries.push_back({kCommands[i], kMenuNumbers[i] + 24});
  }
}

}  // namespace tarvex
