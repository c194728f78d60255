#include "gfx/theme_config.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

const std::string kConfig =
    "[Theme]\r\nName= \tHand\t \r\n\r\n"
    "[Buttons]\r\nConvert=buttons/convert.png\r\n\r\n"
    "[Icons]\r\nNew=icons/new\r\nnewer=icons/newer\r\nADD = icons/add = ignored\r\n"
    "Help\r\nWeb=icons/web";

struct ValueCase {
  const char* name;
  const char* section;
  const char* key;
  const char* expected;
};

class ThemeConfigValue : public testing::TestWithParam<ValueCase> {};

TEST_P(ThemeConfigValue, ReadsByTheLineRules) {
  EXPECT_EQ(themeConfigValue(kConfig, GetParam().section, GetParam().key), GetParam().expected);
}

// clang-format off
const ValueCase kValueCases[] = {
  {"spacesThenTabsTrimmed",      "Theme",   "Name",    "Hand"},
  {"sectionAndKeyIgnoreCase",    "theme",   "NAME",    "Hand"},
  {"explicitEntryName",          "Buttons", "Convert", "buttons/convert.png"},
  {"keyInAnotherSection",        "Buttons", "New",     ""},
  {"keyBeforeItsSection",        "Icons",   "Convert", ""},
  {"missingSection",             "Colours", "Name",    ""},
  {"missingKey",                 "Icons",   "Exit",    ""},
  {"firstMatchingLineWins",      "Icons",   "New",     "icons/new"},
  {"secondFieldOnly",            "Icons",   "Add",     "icons/add"},
  {"lineWithoutEquals",          "Icons",   "Help",    ""},
  {"lastLineWithoutLineEnd",     "Icons",   "Web",     "icons/web"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ThemeConfigValue, testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThemeConfigValue, SurvivesTextsWithoutStructure) {
  for (std::string text :
       {std::string(), std::string("["), std::string("[Icons]"), std::string("[Icons]\r\n"),
        std::string("[Icons]\r\nNew"), std::string("\r\n\r\n====\r\n[", 5), std::string("Name=x")}) {
    EXPECT_EQ(themeConfigValue(text, "Icons", "New"), "") << text;
  }
  EXPECT_EQ(themeConfigValue("[Icons]\r\nNew=", "Icons", "New"), "");
}

struct EntryCase {
  const char* value;
  int size;
  const char* expected;
};

TEST(ThemeEntryName, AppendsSizeUnlessTheValueNamesAPng) {
  // clang-format off
  const EntryCase cases[] = {
    {"new",                32, "new_32.png"},
    {"new",                16, "new_16.png"},
    {"icons/convert",      64, "icons/convert_64.png"},
    {"big/new.PNG",        32, "big/new.PNG"},
    {"a.png.bak",          24, "a.png.bak"},
    {"new.pn",             48, "new.pn_48.png"},
  };
  // clang-format on
  for (const EntryCase& c : cases) {
    EXPECT_EQ(themeEntryName(c.value, c.size), c.expected) << c.value << " " << c.size;
  }
}

}  // namespace
}  // namespace tarvex
