// The image sets of the user interface. Every picture has an image number
// (its slot); each set maps an icon name to a slot. Loading a theme replaces
// the picture in a slot and never moves the slot, so a control that shows a
// slot shows the new picture once it is given the image again.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/program.h"
#include "gfx/picture.h"

namespace tarvex {

// Image numbers 0..52 of the icon maps, and one more slot for the About
// banner, which themes never replace.
inline constexpr int kAboutBannerImage = 53;
inline constexpr int kImageCount = 54;
inline constexpr int kProgramIconImage = 0;       // 32x32, the windows' icon
inline constexpr int kProgramIconSmallImage = 1;  // 16x16

// The three icon maps of the program (core/program.h) in their fixed filling order.
std::span<const IconSlot> buttonImageSlots();  // "Convert" 2 .. "InFolder" 4
std::span<const IconSlot> menuIconSlots();     // "New" 5 .. "About" 28
std::span<const IconSlot> toolbarIconSlots();  // "New" 29 .. "About" 52

// One image set: icon name -> image number.
struct ImageSet {
  std::map<std::string, int, std::less<>> slots;
};

// Every picture of the user interface, by image number, with the three sets
// that name them.
struct ProgramImages {
  std::array<Picture, kImageCount> images;  // by image number
  ImageSet ButtonImages;                    // large buttons
  ImageSet MenuIcons;                       // menus, list items, field buttons (16x16)
  ImageSet ToolbarIcons;                    // the main toolbar, at the "UI Size" size
};

// The process-wide pictures, used by the windows.
ProgramImages& programImages();

// Fills the three sets from the icon maps; pictures are left as they are.
void fillIconMaps(ProgramImages& images);

// Decodes the built-in pictures into their image numbers: every icon at 16x16
// (menu and toolbar slots alike), the buttons, images 0 and 1 and the About
// banner. Returns false if any of them could not be decoded (a build fault);
// the others are loaded all the same.
bool loadBuiltinImages(ProgramImages& images);

// The picture of `name` in `set`, or nullptr when the set has no such name.
const Picture* findImage(const ProgramImages& images, const ImageSet& set, std::string_view name);

// Toolbar icon size in pixels for a "UI Size" index: 0..4 -> 16, 24, 32, 48,
// 64; any other value 16.
int toolbarIconSize(int uiSize);

}  // namespace tarvex
