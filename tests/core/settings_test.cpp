#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "platform/desktop.h"

namespace tarvex {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buildOutputFormats();
    buildInputFormats();
  }
  void TearDown() override { setDesktopSizeProvider(nullptr); }
};

TEST_F(SettingsTest, KeepAspectRatioDependsOnMode) {
  applyDefaults(true);
  EXPECT_EQ(settings().keepAspectRatio, 0);
  applyDefaults(false);
  EXPECT_EQ(settings().keepAspectRatio, 1);
}

TEST_F(SettingsTest, DefaultsOfEveryGroup) {
  settings().recentOutFolders = "/somewhere/";
  settings().recentFiles = "x";
  applyDefaults(false);
  const ConversionSettings& s = settings();
  EXPECT_EQ(s.cfg, 17);
  EXPECT_EQ(s.language, "en");
  EXPECT_EQ(s.outputFormat, "jpg");
  EXPECT_EQ(s.inputFormat, "bmp");
  EXPECT_EQ(s.jpgQuality, 95);
  EXPECT_EQ(s.rawToneMapping, 2);
  EXPECT_EQ(s.imageResizeAlgorithm, 3);
  EXPECT_FLOAT_EQ(s.imageGamma, 1.0f);
  EXPECT_EQ(s.solidOpacity, 255);
  EXPECT_EQ(s.backOpacity, 1);
  EXPECT_EQ(s.textPosition, 8);
  EXPECT_EQ(s.textXOffset, 10);
  EXPECT_EQ(s.imageScale, 10);
  EXPECT_EQ(s.font, "Arial");
  EXPECT_EQ(s.fontColors, "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF");
  EXPECT_EQ(s.backColors, s.fontColors);
  EXPECT_EQ(s.filenameMask, "%filename%.%ext%");
  EXPECT_EQ(s.outFoldersNumber, 5);
  EXPECT_EQ(s.keepSubfolders, 1);
  EXPECT_EQ(s.uiTheme, "handdrawn");
  EXPECT_EQ(s.width, 510);
  EXPECT_EQ(s.height, 260);
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 100);
  EXPECT_TRUE(s.recentOutFolders.empty());
  EXPECT_TRUE(s.recentFiles.empty());
  EXPECT_EQ(s.text.rfind("\xC2\xA9 ", 0), 0u) << "notice line starts with the copyright sign";
  EXPECT_GT(s.updateDate, 1700000000);
  EXPECT_EQ(s.updateDate / 60, s.customTimestamp / 60);
}

TEST_F(SettingsTest, WindowIsCentredOnTheDesktop) {
  setDesktopSizeProvider([] { return DesktopSize{1920, 1080}; });
  applyDefaults(false);
  EXPECT_EQ(settings().x, (1920 - 510) / 2);
  EXPECT_EQ(settings().y, (1080 - 260) / 2);
}

TEST_F(SettingsTest, TableNamesEveryKeyOnceAndFindsThemInAnyCase) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const SettingDescriptor& row : settingTable())
    EXPECT_TRUE(seen.insert({std::string(row.group), std::string(row.key)}).second) << row.key;
  EXPECT_EQ(findSetting("output", "jpg quality")->key, "JPG Quality");
  // The two keys that occur in two groups are told apart by their group.
  EXPECT_NE(findSetting("Input", "Format")->field, findSetting("Output", "Format")->field);
  EXPECT_NE(findSetting("Transform", "Image Rotation")->field, findSetting("Watermark", "Image Rotation")->field);
  EXPECT_EQ(findSetting("Output", "Nothing"), nullptr);
}

struct TextCase {
  const char* group;
  const char* key;
  const char* text;
  const char* stored;  // what settingToText gives back
};

class SettingTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SettingTextTest, ReadsByKind) {
  const TextCase& c = GetParam();
  const SettingDescriptor* row = findSetting(c.group, c.key);
  ASSERT_NE(row, nullptr);
  ConversionSettings s;
  setSettingFromText(s, *row, c.text);
  EXPECT_EQ(settingToText(s, *row), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingTextTest,
    ::testing::Values(TextCase{"Output", "JPG Quality", "80abc", "80"}, TextCase{"Output", "JPG Quality", "x", "0"},
                      TextCase{"Output", "JPG Quality", "-12", "-12"},
                      TextCase{"Advanced", "Out Folders Number", "200", "-56"},  // low 8 bits, signed
                      TextCase{"Adjustment", "Image Gamma", "0.5", "0.500000"},
                      TextCase{"Adjustment", "Image Gamma", "+Infinity", "+Infinity"},
                      TextCase{"Adjustment", "Image Gamma", "-Infinity", "-Infinity"},
                      TextCase{"Adjustment", "Image Gamma", "NaN", "NaN"},
                      TextCase{"Watermark", "Text", "  words  ", "words"},
                      TextCase{"General", "Language", "en  ", "en  "},
                      TextCase{"General", "Update Date", "4102444800", "4102444800"}));  // past 2038

TEST(WorkState, ResetGivesFreshCountersAndExtensions) {
  buildInputFormats();
  inputList()["/x.bmp"] = "";
  appState().inputPath = "/x.bmp";
  appState().inputGiven = true;
  namingCounters().fileCounter = 7;
  namingCounters().randomNumber = 0;
  resetWorkState();
  EXPECT_TRUE(inputList().empty());
  EXPECT_TRUE(appState().inputPath.empty());
  EXPECT_FALSE(appState().inputGiven);
  EXPECT_EQ(namingCounters().fileCounter, 1);
  EXPECT_GE(namingCounters().randomNumber, 1);
  EXPECT_LE(namingCounters().randomNumber, 99999);
  EXPECT_EQ(formats().inputFileExtensions, (std::vector<std::string>{"bmp", "rle", "dib"}));
  EXPECT_EQ(appState().programFolder.back(), '/');
}

}  // namespace
}  // namespace tarvex
