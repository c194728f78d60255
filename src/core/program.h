// The program's identity, its icon maps and the start-up and shutdown sequence.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

constexpr int kProgramVersion = 270;
constexpr std::string_view kProductName = "Velmora BMP to JPG";
constexpr std::string_view kVendorFolder = "Velmora";
constexpr std::string_view kProgramFolder = "tarvex";

// 270 -> "2.7", 271 -> "2.7.1".
std::string formatVersion(int version);
// name + " " + formatVersion(version).
std::string makeTitle(std::string_view name, int version);
// "Velmora BMP to JPG 2.7".
const std::string& programTitle();

// (desktop width - extent) / 2 of the primary desktop when the extent is
// smaller than the desktop, else fallback.
int centreOnDesktopX(int extent, int fallback);
int centreOnDesktopY(int extent, int fallback);

// One command name and its image number.
struct IconSlot {
  std::string_view name;
  int image;
  bool operator==(const IconSlot&) const = default;
};

// Command name -> image number, in the order they were filled.
struct IconMap {
  std::vector<IconSlot> entries;
  int find(std::string_view name) const;  // -1 when the name is not there
};

struct IconMaps {
  IconMap buttons;   // large button images
  IconMap menu;      // menu images
  IconMap toolbar;   // toolbar images
};

// The three maps, filled in their fixed order (at the first use at the latest).
const IconMaps& iconMaps();
void fillIconMaps();

// The paths the desktop mode keeps: ApplicationDataFolder and PreferencesPath.
struct ProgramPaths {
  std::string applicationDataFolder;  // ends in "/"
  std::string preferencesPath;        // applicationDataFolder + "config.ini"
};
ProgramPaths& programPaths();

}  // namespace tarvex
