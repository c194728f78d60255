// Icon themes: zip archives in the data folder's "gfx/" that replace some or
// all of the built-in pictures. A theme's key is its archive's file name
// without ".zip"; its display name is the "Name" of section "Theme" of the
// archive's "theme.cfg".
#pragma once

#include <string>
#include <vector>

#include "gfx/image_sets.h"

namespace tarvex {

struct ThemeInfo {
  std::string key;   // archive file name without ".zip"
  std::string name;  // display name; empty when it could not be read
};

// The themes found by the listing, in listing order (file names in byte
// order); the last one is the fallback for a configured theme that is gone.
using ThemeMap = std::vector<ThemeInfo>;

// Only the first bytes of theme.cfg are read for the display name.
inline constexpr std::size_t kThemeNameBytes = 255;
// Caps on what one archive entry may take in memory while a theme loads.
inline constexpr std::size_t kMaxThemeConfigBytes = 64 * 1024;
inline constexpr std::size_t kMaxThemePictureBytes = 1024 * 1024;

// Lists "*.zip" in `gfxFolder` (ending in "/"): key -> display name, read from
// at most the first kThemeNameBytes bytes of each archive's "theme.cfg".
ThemeMap listThemes(const std::string& gfxFolder);

// Which sets a load replaces.
struct ThemeSets {
  bool buttons = true;
  bool menuIcons = true;
  bool toolbarIcons = true;
};

// Loads the pictures of theme `uiTheme` from `gfxFolder` into the requested
// sets, the toolbar at toolbarIconSize(uiSize). When no archive of that key
// exists and `themes` is not empty, `uiTheme` becomes the last listed theme
// and that one is loaded. Names the theme does not cover keep their present
// picture. Returns false, changing no picture, when the archive is missing,
// empty, not a zip or damaged, or has no "theme.cfg".
bool loadThemeImages(const std::string& gfxFolder, const ThemeMap& themes, std::string& uiTheme, int uiSize,
                     ThemeSets sets, ProgramImages& images);

// The theme list of the Interface page: keys sorted ascending ignoring case,
// with their display names. Empty when no theme exists (the page then shows
// the single item "None" and stores an empty key).
std::vector<ThemeInfo> sortedThemeList(const ThemeMap& themes);

// Index of the item whose key equals `uiTheme`, or -1.
int themeListIndex(const std::vector<ThemeInfo>& list, const std::string& uiTheme);

// The key stored for the item at `index`; empty when there is no such item.
std::string themeKeyAt(const std::vector<ThemeInfo>& list, int index);

}  // namespace tarvex
