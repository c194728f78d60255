#include "gfx/themes.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

#include "gfx/theme_config.h"
#include "gfx/zip_reader.h"
#include "platform/data_folder.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

constexpr std::string_view kThemeConfig = "theme.cfg";
constexpr std::string_view kArchiveSuffix = ".zip";

// One set as a theme sees it: where its lines are and which size suffix its
// entry names get.
struct ThemedSet {
  std::span<const IconSlot> slots;
  std::string_view section;
  int size;
};

std::string configText(const ZipContents& contents) {
  auto entry = contents.data.find(kThemeConfig);
  if (entry == contents.data.end()) return {};
  return std::string(entry->second.begin(), entry->second.end());
}

std::string readThemeName(const std::string& path) {
  if (fileSize(path) <= 0) return {};
  ZipRequest request{{std::string(kThemeConfig)}, kThemeNameBytes, true};
  ZipContents contents;
  if (!readZip(path, request, contents)) return {};
  return themeConfigValue(configText(contents), "Theme", "Name");
}

// A key names a file in gfx/ only; anything with a slash would reach outside.
bool archiveExists(const std::string& gfxFolder, const std::string& key) {
  return key.find('/') == std::string::npos && isRegularFile(gfxFolder + key + std::string(kArchiveSuffix));
}

std::vector<ThemedSet> themedSets(ThemeSets sets, int uiSize) {
  std::vector<ThemedSet> result;
  if (sets.buttons) result.push_back({buttonImageSlots(), "Buttons", 16});
  if (sets.menuIcons) result.push_back({menuIconSlots(), "Icons", 16});
  if (sets.toolbarIcons) result.push_back({toolbarIconSlots(), "Icons", toolbarIconSize(uiSize)});
  return result;
}

// Image number -> entry name, for every slot whose entry the archive holds.
std::map<int, std::string> wantedEntries(const std::vector<ThemedSet>& sets, const std::string& config,
                                         const ZipContents& directory) {
  std::map<int, std::string> wanted;
  for (const ThemedSet& set : sets) {
    for (const IconSlot& slot : set.slots) {
      std::string value = themeConfigValue(config, set.section, slot.name);
      if (value.empty()) continue;
      std::string entry = themeEntryName(value, set.size);
      if (directory.sizes.contains(entry)) wanted[slot.image] = entry;
    }
  }
  return wanted;
}

// Decodes every wanted entry first, so that a damaged archive changes nothing.
bool decodeWanted(const std::string& path, const std::map<int, std::string>& wanted,
                  std::map<int, Picture>& decoded) {
  ZipRequest request{{}, kMaxThemePictureBytes, false};
  for (const auto& [image, entry] : wanted) request.names.insert(entry);
  ZipContents contents;
  if (!readZip(path, request, contents)) return false;
  for (const auto& [image, entry] : wanted) {
    auto data = contents.data.find(entry);
    Picture picture;
    if (data != contents.data.end() && decodePng(data->second, picture)) {
      decoded[image] = std::move(picture);
    }
  }
  return true;
}

bool lessIgnoringCase(const ThemeInfo& a, const ThemeInfo& b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return std::lexicographical_compare(
      a.key.begin(), a.key.end(), b.key.begin(), b.key.end(), [&](char x, char y) {
        return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
      });
}

}  // namespace

ThemeMap listThemes(const std::string& gfxFolder) {
  ThemeMap themes;
  for (const std::string& file : listFiles(gfxFolder, kArchiveSuffix)) {
    std::string key = file.substr(0, file.size() - kArchiveSuffix.size());
    if (key.empty()) continue;  // ".zip" alone would collide with "no theme"
    themes.push_back({key, readThemeName(gfxFolder + file)});
  }
  return themes;
}

bool loadThemeImages(const std::string& gfxFolder, const ThemeMap& themes, std::string& uiTheme, int uiSize,
                     ThemeSets sets, ProgramImages& images) {
  if (!archiveExists(gfxFolder, uiTheme)) {
    if (themes.empty()) return false;
    uiTheme = themes.back().key;
  }
  std::string path = gfxFolder + uiTheme + std::string(kArchiveSuffix);
  if (fileSize(path) <= 0) return false;

  ZipRequest configRequest{{std::string(kThemeConfig)}, kMaxThemeConfigBytes, false};
  ZipContents directory;
  if (!readZip(path, configRequest, directory) || !directory.data.contains(kThemeConfig)) {
    return false;
  }
  std::map<int, std::string> wanted =
      wantedEntries(themedSets(sets, uiSize), configText(directory), directory);
  std::map<int, Picture> decoded;
  if (!decodeWanted(path, wanted, decoded)) return false;
  for (auto& [image, picture] : decoded) images.images[image] = std::move(picture);
  return true;
}

std::vector<ThemeInfo> sortedThemeList(const ThemeMap& themes) {
  std::vector<ThemeInfo> list = themes;
  std::stable_sort(list.begin(), list.end(), lessIgnoringCase);
  return list;
}

int themeListIndex(const std::vector<ThemeInfo>& list, const std::string& uiTheme) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].key == uiTheme) return static_cast<int>(i);
  }
  return -1;
}

std::string themeKeyAt(const std::vector<ThemeInfo>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return {};
  return list[index].key;
}

}  // namespace tarvex
