#include "gfx/image_sets.h"

#include <gtest/gtest.h>

#include <set>

#include "gfx/builtin_pictures.h"
#include "gfx_fixture.h"

namespace tarvex {
namespace {

TEST(IconMaps, HoldTheFixedImageNumbers) {
  ProgramImages images;
  fillIconMaps(images);
  EXPECT_EQ(images.ButtonImages.slots.size(), 3u);
  EXPECT_EQ(images.MenuIcons.slots.size(), 21u);
  EXPECT_EQ(images.ToolbarIcons.slots.size(), 21u);

  // clang-format off
  const struct { const ImageSet* set; const char* name; int image; } rows[] = {
    {&images.ButtonImages, "Convert",      2},
    {&images.ButtonImages, "InFolder",     4},
    {&images.MenuIcons,    "New",          5},
    {&images.MenuIcons,    "Convert",     18},
    {&images.MenuIcons,    "Preferences", 20},
    {&images.MenuIcons,    "Email",       25},
    {&images.MenuIcons,    "About",       28},
    {&images.ToolbarIcons, "New",         29},
    {&images.ToolbarIcons, "Convert",     42},
    {&images.ToolbarIcons, "Preferences", 44},
    {&images.ToolbarIcons, "Email",       49},
    {&images.ToolbarIcons, "About",       52},
  };
  // clang-format on
  for (const auto& row : rows) EXPECT_EQ(row.set->slots.at(row.name), row.image) << row.name;

  std::set<int> used;
  for (const ImageSet* set : {&images.ButtonImages, &images.MenuIcons, &images.ToolbarIcons}) {
    for (const auto& [name, image] : set->slots) EXPECT_TRUE(used.insert(image).second) << name;
  }
  for (int unused : {0, 1, 19, 23, 24, 43, 47, 48}) EXPECT_FALSE(used.contains(unused)) << unused;
  EXPECT_EQ(*used.rbegin(), 52);
}

TEST(BuiltinImages, FillEverySlotAtItsSize) {
  ProgramImages images;
  fillIconMaps(images);
  ASSERT_TRUE(loadBuiltinImages(images));
  for (const ImageSet* set : {&images.MenuIcons, &images.ToolbarIcons}) {
    for (const auto& [name, image] : set->slots) {
      const Picture& picture = images.images[image];
      EXPECT_EQ(picture.width, 16) << name;
      EXPECT_EQ(picture.height, 16) << name;
    }
  }
  EXPECT_EQ(findImage(images, images.ButtonImages, "Convert")->width, 64);
  EXPECT_EQ(findImage(images, images.ButtonImages, "InFiles")->height, 48);
  EXPECT_EQ(findImage(images, images.ButtonImages, "InFolder")->width, 48);
  EXPECT_FALSE(images.images[kProgramIconImage].empty());
  EXPECT_FALSE(images.images[kProgramIconSmallImage].empty());
  const Picture& banner = images.images[kAboutBannerImage];
  EXPECT_EQ(banner.width, 360);
  EXPECT_EQ(banner.height, 40);
  // The banner is an opaque picture.
  for (std::size_t i = 3; i < banner.rgba.size(); i += 4) ASSERT_EQ(banner.rgba[i], 255);
  EXPECT_EQ(findImage(images, images.MenuIcons, "Nothing"), nullptr);
  EXPECT_EQ(findBuiltinPicture("icon/Nothing"), nullptr);
}

TEST(ToolbarIconSize, MapsTheSizeIndex) {
  // clang-format off
  const int cases[][2] = {{0, 16}, {1, 24}, {2, 32}, {3, 48}, {4, 64}, {5, 16}, {-1, 16}, {200, 16}};
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(toolbarIconSize(c[0]), c[1]) << c[0];
}

TEST(Png, RoundTripsAndRefusesBadData) {
  Picture source = test::solidPicture(3, 2, 0x11223380);
  source.rgba[4] = 0xfe;
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(encodePng(source, png));
  Picture decoded;
  ASSERT_TRUE(decodePng(png, decoded));
  EXPECT_EQ(decoded.width, 3);
  EXPECT_EQ(decoded.height, 2);
  EXPECT_EQ(decoded.rgba, source.rgba);

  Picture kept = decoded;
  std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  for (const auto& bad : {std::vector<std::uint8_t>{}, test::bytesOf("not a png at all"), truncated}) {
    EXPECT_FALSE(decodePng(bad, decoded));
    EXPECT_EQ(decoded.rgba, kept.rgba);
  }
}

TEST(Png, RefusesPicturesBeyondTheSideLimit) {
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(encodePng(test::solidPicture(kMaxPictureSide + 1, 1, 0xff0000ff), png));
  Picture out;
  EXPECT_FALSE(decodePng(png, out));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(encodePng(test::solidPicture(1, kMaxPictureSide, 0xff0000ff), png));
  EXPECT_TRUE(decodePng(png, out));
}

}  // namespace
}  // namespace tarvex
