#include "gfx/themes.h"

#include <gtest/gtest.h>

#include "gfx_fixture.h"
#include "platform/data_folder.h"
#include "platform/paths.h"

namespace tarvex {
namespace {

using test::Bytes;
using test::ZipEntrySpec;

constexpr std::uint32_t kRed = 0xff0000ff, kGreen = 0x00ff00ff, kBlue = 0x0000ffff;
constexpr std::uint32_t kYellow = 0xffff00ff, kGrey = 0x808080ff;

class ThemeFolder : public testing::Test {
 protected:
  void SetUp() override {
    fillIconMaps(images);
    ASSERT_TRUE(loadBuiltinImages(images));
  }

  std::string folder() const { return dir.path().string() + "/"; }

  void writeTheme(const std::string& key, const std::vector<ZipEntrySpec>& entries) {
    test::writeBytes(dir / (key + ".zip"), test::makeZip(entries));
  }

  static ZipEntrySpec config(const std::vector<std::string>& lines) {
    return {"theme.cfg", test::bytesOf(test::configText(lines))};
  }

  static ZipEntrySpec png(const std::string& name, int size, std::uint32_t colour) {
    return {name, test::solidPng(size, colour)};
  }

  const Picture& menu(const char* name) const { return *findImage(images, images.MenuIcons, name); }
  const Picture& toolbar(const char* name) const { return *findImage(images, images.ToolbarIcons, name); }
  const Picture& button(const char* name) const { return *findImage(images, images.ButtonImages, name); }

  bool load(std::string theme, int uiSize = 0, ThemeSets sets = {}) {
    return loadThemeImages(folder(), listThemes(folder()), theme, uiSize, sets, images);
  }

  test::TempDir dir;
  ProgramImages images;
};

bool isSolid(const Picture& picture, int size, std::uint32_t colour) {
  return picture.width == size && picture.height == size &&
         picture.rgba == test::solidPicture(size, size, colour).rgba;
}

TEST_F(ThemeFolder, ListsArchivesWithTheirNamesInByteOrder) {
  writeTheme("b", {config({"[Theme]", "Name=Bee"})});
  writeTheme("a", {config({"[Buttons]", "Convert=x.png", "[Theme]", "Name= Ay  "})});
  writeTheme("late", {config({"[Theme]", "Pad=" + std::string(300, 'p'), "Name=Late"})});
  test::writeFile(dir / "empty.zip", "");
  test::writeFile(dir / "junk.zip", "this is no archive");
  test::writeFile(dir / "notes.txt", "");
  std::filesystem::create_directory(dir / "folder.zip");

  ThemeMap themes = listThemes(folder());
  ASSERT_EQ(themes.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {
      {"a", "Ay"}, {"b", "Bee"}, {"empty", ""}, {"junk", ""}, {"late", ""}};
  for (std::size_t i = 0; i < themes.size(); ++i) {
    EXPECT_EQ(themes[i].key, expected[i].first);
    EXPECT_EQ(themes[i].name, expected[i].second) << themes[i].key;
  }
}

TEST_F(ThemeFolder, ReadsTheNameFromTheFirst255BytesOnly) {
  const std::string head = "[Theme]\r\nPad=";
  const std::string fits = "\r\nName=Fits";  // ends exactly at byte 255
  writeTheme("fits", {config({head + std::string(255 - head.size() - fits.size(), 'p') + fits})});
  writeTheme("cut", {config({head + std::string(255 - head.size() - fits.size() + 2, 'p') + fits})});
  writeTheme("beyond", {config({head + std::string(255 - head.size(), 'p') + fits})});

  ThemeMap themes = listThemes(folder());
  ASSERT_EQ(themes.size(), 3u);
  EXPECT_EQ(themes[0].key, "beyond");
  EXPECT_EQ(themes[0].name, "");
  EXPECT_EQ(themes[1].name, "Fi");
  EXPECT_EQ(themes[2].name, "Fits");
}

TEST(ThemeList, SortsKeysIgnoringCase) {
  ThemeMap themes = {{"beta", "B"}, {"Alpha", "A"}, {"gamma", "G"}, {"alpha2", "A2"}};
  std::vector<ThemeInfo> list = sortedThemeList(themes);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].key, "Alpha");
  EXPECT_EQ(list[1].key, "alpha2");
  EXPECT_EQ(list[2].key, "beta");
  EXPECT_EQ(list[2].name, "B");
  EXPECT_EQ(list[3].key, "gamma");
  EXPECT_EQ(themeListIndex(list, "beta"), 2);
  EXPECT_EQ(themeListIndex(list, "BETA"), -1);
  EXPECT_EQ(themeKeyAt(list, 3), "gamma");
  EXPECT_EQ(themeKeyAt(list, 4), "");
  EXPECT_EQ(themeKeyAt(list, -1), "");

  std::vector<ThemeInfo> none = sortedThemeList({});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(themeListIndex(none, ""), -1);
  EXPECT_EQ(themeKeyAt(none, 0), "");
}

TEST_F(ThemeFolder, LoadsEachSetAtItsOwnSize) {
  writeTheme("t", {config({"[Theme]", "Name=T", "[Buttons]", "Convert=big/new.PNG", "[Icons]", "New=new"}),
                   png("new_16.png", 16, kRed), png("new_24.png", 24, kBlue), png("new_32.png", 32, kGreen),
                   png("big/new.PNG", 64, kYellow)});
  Picture builtinAdd = menu("Add");

  ASSERT_TRUE(load("t", 2));
  EXPECT_TRUE(isSolid(menu("New"), 16, kRed));
  EXPECT_TRUE(isSolid(toolbar("New"), 32, kGreen));
  EXPECT_TRUE(isSolid(button("Convert"), 64, kYellow));
  EXPECT_EQ(menu("Add").rgba, builtinAdd.rgba);

  // An icon size change reloads the toolbar only.
  images.images[images.MenuIcons.slots.at("New")] = test::solidPicture(16, 16, kGrey);
  ASSERT_TRUE(load("t", 1, {false, false, true}));
  EXPECT_TRUE(isSolid(toolbar("New"), 24, kBlue));
  EXPECT_TRUE(isSolid(menu("New"), 16, kGrey));
}

TEST_F(ThemeFolder, ThemeLackingIconsKeepsTheEarlierPictures) {
  writeTheme("full", {config({"[Icons]", "New=new", "Add=add"}), png("new_16.png", 16, kRed),
                      png("add_16.png", 16, kGreen)});
  writeTheme("part", {config({"[Icons]", "New=new", "Add=add", "Exit=exit"}), png("new_16.png", 16, kBlue)});
  Picture builtinExit = menu("Exit");
  ASSERT_TRUE(load("full"));
  ASSERT_TRUE(load("part"));
  EXPECT_TRUE(isSolid(menu("New"), 16, kBlue));
  EXPECT_TRUE(isSolid(menu("Add"), 16, kGreen));
  EXPECT_EQ(menu("Exit").rgba, builtinExit.rgba);
}

TEST_F(ThemeFolder, MissingThemeFallsBackToTheLastListed) {
  writeTheme("alpha", {config({"[Icons]", "New=new"}), png("new_16.png", 16, kRed)});
  writeTheme("omega", {config({"[Icons]", "New=new"}), png("new_16.png", 16, kGreen)});
  for (std::string configured : {"gone", "", "../gfx/alpha"}) {
    std::string theme = configured;
    ASSERT_TRUE(loadThemeImages(folder(), listThemes(folder()), theme, 0, {}, images)) << configured;
    EXPECT_EQ(theme, "omega");
    EXPECT_TRUE(isSolid(menu("New"), 16, kGreen));
    images.images[images.MenuIcons.slots.at("New")] = Picture{};
  }
}

TEST_F(ThemeFolder, NothingToFallBackToKeepsEverything) {
  ProgramImages before = images;
  std::string theme = "handdrawn";
  EXPECT_FALSE(loadThemeImages(folder(), {}, theme, 0, {}, images));
  EXPECT_FALSE(loadThemeImages(folder() + "missing/", {{"x", "X"}}, theme, 0, {}, images));
  EXPECT_EQ(theme, "x");
  for (int i = 0; i < kImageCount; ++i) EXPECT_EQ(images.images[i].rgba, before.images[i].rgba);
}

struct HostileCase {
  const char* name;
  Bytes (*archive)();
};

const std::string kNewConfig = test::configText({"[Buttons]", "Convert=new", "[Icons]", "New=new"});

Bytes validArchive() {
  return test::makeZip({{"theme.cfg", test::bytesOf(kNewConfig)}, {"new_16.png", test::solidPng(16, kRed)}});
}

// clang-format off
const HostileCase kHostileCases[] = {
  {"emptyFile",         [] { return Bytes{}; }},
  {"notAZip",           [] { return test::bytesOf("PK\x03\x04 but nothing after that"); }},
  {"truncatedArchive",  [] { Bytes zip = validArchive(); zip.resize(zip.size() * 2 / 3); return zip; }},
  {"emptyArchive",      [] { return test::makeZip({}); }},
  {"noThemeCfg",        [] { return test::makeZip({{"new_16.png", test::solidPng(16, kRed)}}); }},
  {"cfgWithoutSections",[] { return test::makeZip({{"theme.cfg", test::bytesOf("New=new\r\nConvert=new\r\n")},
                                                   {"new_16.png", test::solidPng(16, kRed)}}); }},
  {"cfgClaimsHugeSize", [] { return test::makeZip({{"theme.cfg", test::bytesOf(kNewConfig), true, 0xfffffff0u},
                                                   {"new_16.png", test::solidPng(16, kRed)}}); }},
  {"entryClaimsHugeSize",[] { return test::makeZip({{"theme.cfg", test::bytesOf(kNewConfig)},
                                                   {"new_16.png", test::solidPng(16, kRed), true, 0xfffffff0u}}); }},
  {"entryBeyondClaim",  [] { return test::makeZip({{"theme.cfg", test::bytesOf(kNewConfig)},
                                                   {"new_16.png", Bytes(8 << 20, 0), true, 100u}}); }},
  {"entryBelowClaim",   [] { return test::makeZip({{"theme.cfg", test::bytesOf(kNewConfig)},
                                                   {"new_16.png", test::solidPng(16, kRed), false, 4000u}}); }},
  {"entryBadCrc",       [] { return test::makeZip({{"theme.cfg", test::bytesOf(kNewConfig)},
                                                   {"new_16.png", test::solidPng(16, kRed), true, {}, true}}); }},
  {"entryNotAPng",      [] { return test::makeZip({{"theme.cfg", test::bytesOf(kNewConfig)},
                                                   {"new_16.png", test::bytesOf("\x89PNG garbage")}}); }},
  {"entryHugePicture",  [] { return test::makeZip({{"theme.cfg", test::bytesOf(kNewConfig)},
                                                   {"new_16.png", test::solidPng(kMaxPictureSide + 1, kRed)}}); }},
};
// clang-format on

class HostileTheme : public ThemeFolder, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileTheme, ChangesNoPicture) {
  test::writeBytes(dir / "bad.zip", GetParam().archive());
  ProgramImages before = images;
  std::string theme = "bad";
  loadThemeImages(folder(), listThemes(folder()), theme, 0, {}, images);
  EXPECT_EQ(theme, "bad");
  for (int i = 0; i < kImageCount; ++i) {
    EXPECT_EQ(images.images[i].width, before.images[i].width) << i;
    EXPECT_EQ(images.images[i].rgba, before.images[i].rgba) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileTheme, testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThemeFolder, DamageAnywhereDiscardsTheWholeLoad) {
  writeTheme("t", {config({"[Icons]", "New=new", "Add=add"}),
                   png("new_16.png", 16, kRed),
                   {"add_16.png", test::solidPng(16, kGreen), true, {}, true}});
  Picture builtinNew = menu("New");
  EXPECT_FALSE(load("t"));
  EXPECT_EQ(menu("New").rgba, builtinNew.rgba);
}

TEST(DataFolder, IsBesideTheExecutableInTheBuildTree) {
  EXPECT_EQ(dataFolder(), programFolder());
  EXPECT_EQ(gfxFolder(), programFolder() + "gfx/");
  EXPECT_EQ(std::filesystem::canonical(gfxFolder()), std::filesystem::canonical(test::builtGfxFolder()));
}

TEST(BuiltThemes, AreListedAndCoverEverySlotAtEverySize) {
  ThemeMap themes = listThemes(test::builtGfxFolder());
  ProgramImages builtin;
  fillIconMaps(builtin);
  ASSERT_TRUE(loadBuiltinImages(builtin));
  const std::pair<const char*, const char*> expected[] = {{"handdrawn", "Hand-drawn"}, {"slate", "Slate"}};
  for (const auto& [key, name] : expected) {
    auto found = std::find_if(themes.begin(), themes.end(), [&](const ThemeInfo& t) { return t.key == key; });
    ASSERT_NE(found, themes.end()) << key;
    EXPECT_EQ(found->name, name);
    for (int uiSize = 0; uiSize <= 4; ++uiSize) {
      ProgramImages images = builtin;
      std::string theme = key;
      ASSERT_TRUE(loadThemeImages(test::builtGfxFolder(), themes, theme, uiSize, {}, images));
      const int size = toolbarIconSize(uiSize);
      for (const auto& [icon, image] : images.ToolbarIcons.slots) {
        EXPECT_EQ(images.images[image].width, size) << key << " " << icon;
        EXPECT_EQ(images.images[image].height, size) << key << " " << icon;
      }
      for (const auto& [icon, image] : images.MenuIcons.slots) {
        EXPECT_EQ(images.images[image].width, 16) << key << " " << icon;
        EXPECT_NE(images.images[image].rgba, builtin.images[image].rgba) << key << " " << icon;
      }
      EXPECT_EQ(findImage(images, images.ButtonImages, "Convert")->width, 64);
      EXPECT_EQ(findImage(images, images.ButtonImages, "InFiles")->width, 48);
      EXPECT_EQ(findImage(images, images.ButtonImages, "InFolder")->height, 48);
    }
  }
}

}  // namespace
}  // namespace tarvex
