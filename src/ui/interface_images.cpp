#include "ui/interface_images.h"  // first: see there
#include "gfx/image_sets.h"

#include <QImage>

#include "core/settings.h"
#include "platform/data_folder.h"

namespace tarvex {

namespace {

ThemeMap& themeList() {
  static ThemeMap themes;
  return themes;
}

QPixmap toPixmap(const Picture* picture) {
  if (!picture || picture->empty()) return {};
  QImage image(picture->rgba.data(), picture->width, picture->height, picture->width * 4,
               QImage::Format_RGBA8888);
  return QPixmap::fromImage(image.copy());
}

}  // namespace

const ThemeMap& listedThemes() { return themeList(); }

void loadInterfaceImages() {
  ProgramImages& images = programImages();
  fillIconMaps(images);
  loadBuiltinImages(images);
  themeList() = listThemes(gfxFolder());
  reloadThemeImages({});
}

void reloadThemeImages(ThemeSets sets) {
  ConversionSettings& s = settings();
  loadThemeImages(gfxFolder(), themeList(), s.uiTheme, s.uiSize, sets, programImages());
}

QPixmap buttonPixmap(std::string_view name) {
  const ProgramImages& images = programImages();
  return toPixmap(findImage(images, images.ButtonImages, name));
}

QIcon menuIcon(std::string_view name) {
  const ProgramImages& images = programImages();
  return QIcon(toPixmap(findImage(images, images.MenuIcons, name)));
}

QIcon toolbarIcon(std::string_view name) {
  const ProgramImages& images = programImages();
  return QIcon(toPixmap(findImage(images, images.ToolbarIcons, name)));
}

QIcon programIcon() {
  const ProgramImages& images = programImages();
  QIcon icon(toPixmap(&images.images[kProgramIconImage]));
  icon.addPixmap(toPixmap(&images.images[kProgramIconSmallImage]));
  return icon;
}

}  // namespace tarvex
