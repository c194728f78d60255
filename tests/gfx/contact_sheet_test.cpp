// Writes one contact sheet per icon set (the built-in pictures and each built
// theme) under the build folder, so a person can look at every icon at every
// size: <build>/gfx-contact-sheets/<name>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "gfx/themes.h"
#include "gfx_fixture.h"

namespace tarvex {
namespace {

constexpr int kGap = 6;

// Lays pictures out in rows on a light background, alpha-blended.
class Sheet {
 public:
  void addRow(std::vector<const Picture*> row) { rows_.push_back(std::move(row)); }

  Picture render() const {
    int width = 0, height = kGap;
    for (const auto& row : rows_) {
      int w = kGap, h = 0;
      for (const Picture* p : row) w += p->width + kGap, h = std::max(h, p->height);
      width = std::max(width, w);
      height += h + kGap;
    }
    Picture sheet = test::solidPicture(width, height, 0xe4e4e4ff);
    int y = kGap;
    for (const auto& row : rows_) {
      int x = kGap, h = 0;
      for (const Picture* p : row) {
        blit(sheet, *p, x, y);
        x += p->width + kGap;
        h = std::max(h, p->height);
      }
      y += h + kGap;
    }
    return sheet;
  }

 private:
  static void blit(Picture& sheet, const Picture& p, int x0, int y0) {
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const std::uint8_t* s = &p.rgba[(y * p.width + x) * 4];
        std::uint8_t* d = &sheet.rgba[((y0 + y) * sheet.width + x0 + x) * 4];
        for (int c = 0; c < 3; ++c)
          d[c] = static_cast<std::uint8_t>((s[c] * s[3] + d[c] * (255 - s[3])) / 255);
      }
    }
  }

  std::vector<std::vector<const Picture*>> rows_;
};

bool hasInk(const Picture& picture) {
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4) {
    if (picture.rgba[i] > 128) return true;
  }
  return false;
}

void writeSheet(const std::string& name, const Picture& sheet) {
  std::filesystem::path folder = std::filesystem::path(test::builtGfxFolder()) / ".." / "gfx-contact-sheets";
  std::filesystem::create_directories(folder);
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(encodePng(sheet, png));
  test::writeBytes(folder / (name + ".png"), png);
}

std::vector<const Picture*> setRow(const ProgramImages& images, const ImageSet& set,
                                   std::span<const IconSlot> order) {
  std::vector<const Picture*> row;
  for (const IconSlot& slot : order) {
    const Picture* picture = findImage(images, set, slot.name);
    EXPECT_TRUE(picture && hasInk(*picture)) << slot.name;
    if (picture && !picture->empty()) row.push_back(picture);
  }
  return row;
}

TEST(ContactSheet, ShowsEveryIconOfEverySet) {
  ProgramImages builtin;
  fillIconMaps(builtin);
  ASSERT_TRUE(loadBuiltinImages(builtin));

  Sheet builtinSheet;
  builtinSheet.addRow(setRow(builtin, builtin.MenuIcons, menuIconSlots()));
  builtinSheet.addRow(setRow(builtin, builtin.ButtonImages, buttonImageSlots()));
  builtinSheet.addRow({&builtin.images[kProgramIconImage], &builtin.images[kProgramIconSmallImage]});
  builtinSheet.addRow({&builtin.images[kAboutBannerImage]});
  writeSheet("builtin", builtinSheet.render());

  ThemeMap themes = listThemes(test::builtGfxFolder());
  ASSERT_GE(themes.size(), 2u);
  for (const ThemeInfo& info : themes) {
    std::vector<ProgramImages> sizes(5, builtin);
    Sheet sheet;
    for (int uiSize = 0; uiSize < 5; ++uiSize) {
      std::string theme = info.key;
      ASSERT_TRUE(loadThemeImages(test::builtGfxFolder(), themes, theme, uiSize, {}, sizes[uiSize]));
      sheet.addRow(setRow(sizes[uiSize], sizes[uiSize].ToolbarIcons, toolbarIconSlots()));
    }
    sheet.addRow(setRow(sizes[0], sizes[0].ButtonImages, buttonImageSlots()));
    writeSheet(info.key, sheet.render());
  }
}

}  // namespace
}  // namespace tarvex
