#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "platform/desktop.h"
#include "persist/session.h"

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

// The Preferences window stores a list's item index and the console its
// word's number: the two agree only when every setting numbers its choices
// from 0 without gaps. Within a word family a word means one number.
TEST_F(SettingsTest, ChoicesAreNumberedInOrderAndFamiliesAgree) {
  std::map<std::string, int> familyWords;
  for (const SettingDescriptor& row : settingTable()) {
    for (size_t i = 0; i < row.choices.size(); ++i) {
      EXPECT_EQ(row.choices[i].value, static_cast<int>(i)) << row.key;
      EXPECT_FALSE(row.choices[i].word.empty() && row.choices[i].captionKey.empty()) << row.key << " " << i;
    }
    if (row.family == WordFamily::Own) continue;
    for (const SettingChoice& choice : row.choices) {
      auto [place, added] = familyWords.emplace(std::string(choice.word), choice.value);
      EXPECT_EQ(place->second, choice.value) << row.key << " " << choice.word;
    }
  }
  EXPECT_EQ(settingOf(&ConversionSettings::jpgQuality)->key, "JPG Quality");
  EXPECT_EQ(settingOf(SettingField{}), nullptr);
}

struct RangeCase {
  const char* name;
  const char* group;
  const char* key;
  const char* text;     // the value as read
  bool inRange;
  const char* clamped;  // settingToText after clampSetting
};

class SettingRangeTest : public ::testing::TestWithParam<RangeCase> {};

// Reals are compared at their own precision: 0.01 read into a float lies
// below the double 0.01 and must still be inside 0.01..9.99.
TEST_P(SettingRangeTest, ChecksAndClampsAtTheFieldsPrecision) {
  const RangeCase& c = GetParam();
  const SettingDescriptor* row = findSetting(c.group, c.key);
  ASSERT_NE(row, nullptr);
  ConversionSettings s;
  setSettingFromText(s, *row, c.text);
  EXPECT_EQ(settingInRange(s, *row), c.inRange);
  clampSetting(s, *row);
  EXPECT_EQ(settingToText(s, *row), c.clamped);
}

// clang-format off
const RangeCase kRangeCases[] = {
  {"QualityLowEnd",      "Output",     "JPG Quality",      "1",         true,  "1"},
  {"QualityBelow",       "Output",     "JPG Quality",      "0",         false, "1"},
  {"QualityAbove",       "Output",     "JPG Quality",      "101",       false, "100"},
  {"BrightnessLowEnd",   "Adjustment", "Image Brightness", "-100",      true,  "-100"},
  {"GammaLowEnd",        "Adjustment", "Image Gamma",      "0.01",      true,  "0.010000"},
  {"GammaHighEnd",       "Adjustment", "Image Gamma",      "9.99",      true,  "9.990000"},
  {"GammaAbove",         "Adjustment", "Image Gamma",      "9.995",     false, "9.990000"},
  {"GammaNotANumber",    "Adjustment", "Image Gamma",      "NaN",       false, "0.010000"},
  {"GammaInfinity",      "Adjustment", "Image Gamma",      "+Infinity", false, "9.990000"},
  {"UnboundedKept",      "General",    "CFG",              "-5",        true,  "-5"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SettingRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingRangeText, WritesEndsAsTheMessagesDo) {
  EXPECT_EQ(rangeText({1, 100}), "1..100");
  EXPECT_EQ(rangeText({-100, 100}), "-100..100");
  EXPECT_EQ(rangeText({0.01, 9.99}), "0.01..9.99");
  EXPECT_EQ(rangeText({0, 2147483647}), "0..2147483647");
}

// The save flags come from the chosen choice; a value that is no choice adds nothing.
TEST(SettingChoiceFlags, AreTheChosenChoicesFlag) {
  ConversionSettings s;
  s.jpgChroma = 3;
  EXPECT_EQ(choiceFlag(s, &ConversionSettings::jpgChroma), 0x1000);
  s.jpgChroma = 9;
  EXPECT_EQ(choiceFlag(s, &ConversionSettings::jpgChroma), 0);
  s.tiffColorModel = 2;  // LAB has no flag of its own
  EXPECT_EQ(choiceFlag(s, &ConversionSettings::tiffColorModel), 0);
  EXPECT_EQ(choiceFlag(s, &ConversionSettings::jpgQuality), 0);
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
  appState().inputPath = "/x.bmp";
  appState().inputGiven = true;
  resetWorkState();
  EXPECT_TRUE(appState().inputPath.empty());
  EXPECT_FALSE(appState().inputGiven);
  const NamingCounters fresh = freshNamingCounters();
  EXPECT_EQ(fresh.fileCounter, 1);
  EXPECT_GE(fresh.randomNumber, 1);
  EXPECT_LE(fresh.randomNumber, 99999);
  EXPECT_EQ(formats().inputFileExtensions, (std::vector<std::string>{"bmp", "rle", "dib"}));
  EXPECT_EQ(appState().programFolder.back(), '/');
}

}  // namespace
}  // namespace tarvex
