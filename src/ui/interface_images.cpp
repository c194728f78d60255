#include "ui/interface_images.h"  // first: see there
#include "gfx/image_sets.h"

#include <QGuiApplication>
#include <QImage>
#include <vector>

#include "core/settings.h"
#include "platform/data_folder.h"
#include "persist/session.h"

namespace tarvex {

namespace {

ThemeMap& themeList() {
  static ThemeMap themes;
  return themes;
}

// The icons at every toolbar size, for screens with more than one device
// pixel per pixel: an icon then shows the picture drawn for its real size
// instead of an enlarged small one. Empty on ordinary screens.
std::vector<ProgramImages>& scaledIconSets() {
  static std::vector<ProgramImages> sets;
  return sets;
}

constexpr int kToolbarSizeCount = 5;

QPixmap toPixmap(const Picture* picture);

void loadScaledIconSets() {
  std::vector<ProgramImages>& sets = scaledIconSets();
  sets.clear();
  if (qApp->devicePixelRatio() <= 1) return;
  sets.resize(kToolbarSizeCount);
  for (int index = 0; index < kToolbarSizeCount; ++index) {
    fillIconMaps(sets[index]);
    std::string theme = settings().uiTheme;
    loadThemeImages(gfxFolder(), themeList(), theme, index, {.buttons = false, .menuIcons = false, .toolbarIcons = true},
                    sets[index]);
  }
}

// `base` with the larger pictures of `name` added.
QIcon withLargerSizes(const QPixmap& base, std::string_view name) {
  QIcon icon(base);
  for (const ProgramImages& set : scaledIconSets()) {
    const QPixmap larger = toPixmap(findImage(set, set.ToolbarIcons, name));
    if (!larger.isNull() && larger.width() > base.width()) icon.addPixmap(larger);
  }
  return icon;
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
  if (sets.menuIcons) loadScaledIconSets();
}

QPixmap buttonPixmap(std::string_view name) {
  const ProgramImages& images = programImages();
  return toPixmap(findImage(images, images.ButtonImages, name));
}

QIcon menuIcon(std::string_view name) {
  const ProgramImages& images = programImages();
  return withLargerSizes(toPixmap(findImage(images, images.MenuIcons, name)), name);
}

QIcon toolbarIcon(std::string_view name) {
  const ProgramImages& images = programImages();
  return withLargerSizes(toPixmap(findImage(images, images.ToolbarIcons, name)), name);
}

QIcon programIcon() {
  const ProgramImages& images = programImages();
  QIcon icon(toPixmap(&images.images[kProgramIconImage]));
  icon.addPixmap(toPixmap(&images.images[kProgramIconSmallImage]));
  return icon;
}

}  // namespace tarvex
