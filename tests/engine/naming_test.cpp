#include <gtest/gtest.h>

#include <chrono>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/run/naming.h"

namespace tarvex {
namespace {

// 2019-05-07 08:09:03 on the local wall clock.
DateValue fixedClock() {
  using namespace std::chrono;
  return sys_days{year{2019} / 5 / 7}.time_since_epoch().count() * 86400 + 8 * 3600 + 9 * 60 + 3;
}

class NamingClockFixture {
 public:
  NamingClockFixture() { setNamingClock(fixedClock); }
  ~NamingClockFixture() { setNamingClock(nullptr); }
};

struct NameCase {
  const char* name;
  const char* mask;
  const char* inputPath;
  const char* formatKey;
  int fileCounter;
  int randomNumber;
  const char* expected;  // file name below the output folder
};

// clang-format off
const NameCase kNameCases[] = {
  {"EmptyMaskIsTheDefault",       "",                            "/in/Holiday.Photo.bmp", "jpg", 1,   42,     "Holiday.Photo.jpg"},
  {"TitleCaseCounterUpperExt",    "%filename[t]%-%n%.%ext[u]%",  "/in/sUNSET.bmp",        "png", 7,   42,     "Sunset-00007.PNG"},
  {"LiteralsComeOutLowerCase",    "IMG_%yyyy%%mm%%dd%.%ext%",    "/in/a.bmp",             "jpg", 1,   42,     "img_20190507.jpg"},
  {"ValuesKeepTheirCase",         "Photo_%filename[u]%",         "/in/Sunset.bmp",        "jpg", 1,   42,     "photo_SUNSET"},
  {"VariablesInAnyCase",          "%FileName%.%EXT%",            "/in/Sunset.bmp",        "jpg", 1,   42,     "Sunset.jpg"},
  {"LowerCaseName",               "%filename[l]%",               "/in/SunSet.bmp",        "jpg", 1,   42,     "sunset"},
  {"TitleCaseExtension",          "x.%ext[t]%",                  "/in/a.bmp",             "tiff", 1,  42,     "x.Tiff"},
  {"TimeOfDay",                   "%hh%-%ii%-%ss%",              "/in/a.bmp",             "jpg", 1,   42,     "08-09-03"},
  {"NothingBeforeTheDot",         "",                            "/in/.bmp",              "jpg", 1,   42,     ".jpg"},
  {"NameWithoutExtension",        "",                            "/in/README",            "jpg", 1,   42,     "README.jpg"},
  {"ZeroFilledNumbers",           "%rnd%_%n%",                   "/in/a.bmp",             "jpg", 12,  345,    "00345_00012"},
  {"LongNumbersAreNotCut",        "%rnd%_%n%",                   "/in/a.bmp",             "jpg", 100001, 123456, "123456_100001"},
  // %filename% comes before %n%, so a name holding "%n%" gets the counter.
  {"NameHoldingAVariable",        "",                            "/in/a%n%b.bmp",         "jpg", 3,   42,     "a00003b.jpg"},
  {"UnicodeUpperCase",            "%filename[u]%",               "/in/Ärger_öl.bmp",      "jpg", 1,   42,     "ÄRGER_ÖL"},
  {"UnicodeTitleCase",            "%filename[t]%",               "/in/éCOLE.bmp",         "jpg", 1,   42,     "École"},
  {"UnicodeLiteralsLowerCased",   "Ü_%filename%",                "/in/Ä.bmp",             "jpg", 1,   42,     "ü_Ä"},
};
// clang-format on

class OutputNameTest : public ::testing::TestWithParam<NameCase> {
 protected:
  NamingClockFixture clock;
};

TEST_P(OutputNameTest, BuildsTheFileNameFromTheMask) {
  const NameCase& c = GetParam();
  RunPlan plan;
  ConversionSettings& s = plan.settings;
  s.filenameMask = c.mask;
  s.keepSubfolders = 1;
  FileJob job;
  plan.outputFolder = "/out/";
  job.inputPath = c.inputPath;
  plan.formatKey = c.formatKey;
  job.fileCounter = c.fileCounter;
  job.randomNumber = c.randomNumber;
  EXPECT_EQ(outputName(plan, job), std::string("/out/") + c.expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, OutputNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputName, SizeAndDepthComeFromTheJob) {
  RunPlan plan;
  ConversionSettings& s = plan.settings;
  s.filenameMask = "%bpp%_%width%x%height%";
  FileJob job;
  plan.outputFolder = "/out/";
  job.targetDepth = 24;
  job.nameWidth = 640;
  job.nameHeight = 480;
  EXPECT_EQ(outputName(plan, job), "/out/24_640x480");
}

TEST(OutputName, KeepSubfoldersDecidesWhetherTheRelativeFolderIsUsed) {
  RunPlan plan;
  ConversionSettings& s = plan.settings;
  FileJob job;
  plan.outputFolder = "/out/";
  job.relativeFolder = "2019/May/";
  job.inputPath = "/in/2019/May/a.bmp";
  plan.formatKey = "jpg";
  s.keepSubfolders = 1;
  EXPECT_EQ(outputName(plan, job), "/out/2019/May/a.jpg");
  s.keepSubfolders = 0;
  EXPECT_EQ(outputName(plan, job), "/out/a.jpg");
}

TEST(ExpandVariables, SubstitutesInTableOrderOnTheEvolvingText) {
  RunPlan plan;
  FileJob job;
  job.inputPath = "/in/x%N%.bmp";
  job.fileCounter = 2;
  // A variable is looked for in exact lower case but replaced in any case, so
  // an upper-case "%N%" brought in by the name goes only with a "%n%" of the mask.
  EXPECT_EQ(expandVariables("%filename%", plan, job), "x%N%");
  EXPECT_EQ(expandVariables("%filename%-%n%", plan, job), "x00002-00002");
}

struct WatermarkCase {
  const char* name;
  const char* text;
  const char* expected;
};

// clang-format off
const WatermarkCase kWatermarkCases[] = {
  {"PlainText",               "Hello World",                    "Hello World"},
  {"OnePercentIsUntouched",   "100% sure",                      "100% sure"},
  {"NoVariablesBetween",      "50% or 60%",                     "50% or 60%"},
  {"AnyCaseKeepsOtherLetters","Shot Of %FileName% In %YYYY%",   "Shot Of Sunset In 2019"},
  {"SizeAndDepth",            "%Width%x%HEIGHT% @ %bpp% bits",  "800x600 @ 24 bits"},
  {"CaseRulesOfTheTable",     "%filename[u]%/%Ext[T]%",         "SUNSET/Jpg"},
  {"CounterAndRandom",        "#%n% (%rnd%)",                   "#00007 (00042)"},
  {"LineMarkersStay",         "%filename%%eol%%EOL%",           "Sunset%eol%%EOL%"},
};
// clang-format on

class WatermarkTextTest : public ::testing::TestWithParam<WatermarkCase> {
 protected:
  NamingClockFixture clock;
};

TEST_P(WatermarkTextTest, ExpandsVariablesKeepingCase) {
  RunPlan plan;
  FileJob job;
  job.inputPath = "/in/Sunset.bmp";
  plan.formatKey = "jpg";
  job.targetDepth = 24;
  job.nameWidth = 800;
  job.nameHeight = 600;
  job.fileCounter = 7;
  job.randomNumber = 42;
  EXPECT_EQ(expandWatermarkText(GetParam().text, plan, job), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, WatermarkTextTest, ::testing::ValuesIn(kWatermarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExpandWatermarkText, OccurrenceIsJudgedOnTheTextAsGiven) {
  RunPlan plan;
  FileJob job;
  job.inputPath = "/in/a%n%.bmp";
  job.fileCounter = 5;
  EXPECT_EQ(expandWatermarkText("%filename%", plan, job), "a%n%");
  EXPECT_EQ(expandWatermarkText("%filename% %n%", plan, job), "a00005 00005");
}

struct StripCase {
  const char* name;
  const char* expected;
};

TEST(StripExtension, CutsBeforeTheLastDot) {
  // clang-format off
  const StripCase cases[] = {
    {"a.b.c", "a.b"},
    {"abc",   "abc"},
    {"",      ""},
    {".bmp",  ""},
    {"a.",    "a"},
  };
  // clang-format on
  for (const StripCase& c : cases) EXPECT_EQ(stripExtension(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace tarvex
