#include <gtest/gtest.h>

#include "core/program.h"

namespace tarvex {
namespace {

struct VersionCase {
  int version;
  const char* text;
};

class FormatVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(FormatVersionTest, InsertsDotsAndDropsTrailingZero) {
  EXPECT_EQ(formatVersion(GetParam().version), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Versions, FormatVersionTest,
                         ::testing::Values(VersionCase{270, "2.7"}, VersionCase{271, "2.7.1"},
                                           VersionCase{300, "3.0"}, VersionCase{315, "3.1.5"}));

TEST(ProgramTitle, IsProductNameAndVersion) {
  EXPECT_EQ(programTitle(), "Velmora BMP to JPG 2.7");
  EXPECT_EQ(makeTitle("Name", 271), "Name 2.7.1");
}

TEST(IconMaps, FilledInFixedOrderWithTheirNumbers) {
  fillIconMaps();
  const IconMaps& maps = iconMaps();
  ASSERT_EQ(maps.buttons.entries.size(), 3u);
  EXPECT_EQ(maps.buttons.entries[0], (IconSlot{"Convert", 2}));
  EXPECT_EQ(maps.buttons.find("InFolder"), 4);
  ASSERT_EQ(maps.menu.entries.size(), 21u);
  ASSERT_EQ(maps.toolbar.entries.size(), 21u);
  EXPECT_EQ(maps.menu.entries.front().name, "New");
  EXPECT_EQ(maps.menu.entries.back().name, "About");
  // 19, 23 and 24 are skipped in the menu numbers, 43, 47 and 48 in the toolbar's.
  EXPECT_EQ(maps.menu.find("Convert"), 18);
  EXPECT_EQ(maps.menu.find("Preferences"), 20);
  EXPECT_EQ(maps.menu.find("Help"), 22);
  EXPECT_EQ(maps.menu.find("Email"), 25);
  EXPECT_EQ(maps.menu.find("About"), 28);
  EXPECT_EQ(maps.toolbar.find("New"), 29);
  EXPECT_EQ(maps.toolbar.find("Preferences"), 44);
  EXPECT_EQ(maps.toolbar.find("Email"), 49);
  EXPECT_EQ(maps.toolbar.find("About"), 52);
  EXPECT_EQ(maps.toolbar.find("Missing"), -1);
}

TEST(CentreOnDesktop, FallsBackWithoutADesktop) {
  EXPECT_EQ(centreOnDesktopX(510, 100), 100);
  EXPECT_EQ(centreOnDesktopY(260, 100), 100);
}

}  // namespace
}  // namespace tarvex
