// The pictures of the desktop windows: the built-in images and the configured
// icon theme, and their Qt forms for menus, toolbars and buttons.
#pragma once

#include <string_view>

// Before any Qt header: Qt's "slots" keyword macro would eat ImageSet::slots.
#include "gfx/themes.h"

#include <QIcon>
#include <QPixmap>

namespace tarvex {

// The themes found in the data folder's "gfx/" at start-up.
const ThemeMap& listedThemes();

// Start-up: decodes the built-in pictures, lists the themes and applies the
// configured "UI Theme" to all three sets.
void loadInterfaceImages();

// Reloads the requested sets from the configured theme (after a theme or icon
// size change); names the theme lacks keep their present picture.
void reloadThemeImages(ThemeSets sets);

// A picture of a set by icon name; a null pixmap when the set lacks the name.
QPixmap buttonPixmap(std::string_view name);
QIcon menuIcon(std::string_view name);
QIcon toolbarIcon(std::string_view name);
// The windows' icon: images 0 (32x32) and 1 (16x16).
QIcon programIcon();

}  // namespace tarvex
