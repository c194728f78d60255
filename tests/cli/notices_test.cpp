// What the option loop and the profile loader say about input they ignore or
// replace, and the reason they give behind an option error.
#include <gtest/gtest.h>

#include "cli/options.h"
#include "cli/parser.h"
#include "cli/profile.h"
#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "support/program.h"
#include "persist/session.h"

namespace tarvex {
namespace {

void freshState() {
  buildOutputFormats();
  buildInputFormats();
  resetWorkState();
  applyDefaults(true);
}

struct WarningCase {
  const char* name;
  std::vector<std::string> parameters;
  std::vector<std::string> warnings;
};

class ParameterWarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(ParameterWarningTest, OneWarningForEachIgnoredOrReplacedPiece) {
  freshState();
  ParseResult r = parseParameters(GetParam().parameters, settings());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.notes.warnings, GetParam().warnings);
}

const std::string kPositions =
    "TOPLEFT, TOPCENTER, TOPRIGHT, MIDDLELEFT, MIDDLECENTER, MIDDLERIGHT, BOTTOMLEFT, BOTTOMCENTER, BOTTOMRIGHT";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Parameters, ParameterWarningTest, ::testing::Values(
  WarningCase{"CorrectCommand",  {"-i", "a.bmp", "-o", "/tmp", "-c", "jpg", "--jpg-quality=80", "--width=50", "--height=50",
                                  "--width-unit=Percent", "-q", "-d", "-p", "--png-interlaced", "--png-interlaced=1",
                                  "--gamma=1.5", "--jpg-quality=$50", "--wm-text=\"Hello", "big", "world\"",
                                  "--rotation=90"}, {}},
  WarningCase{"NearName",        {"--quality=80"},        {"unknown option --quality=80 (did you mean --jpg-quality?)"}},
  WarningCase{"Typo",            {"--widht=5"},           {"unknown option --widht=5 (did you mean --width?)"}},
  WarningCase{"SingleDash",      {"-quality", "80"},      {"unknown option -quality (did you mean --jpg-quality?)", "not used: 80"}},
  WarningCase{"ShortWithEquals", {"-o=/tmp"},             {"unknown option -o=/tmp (did you mean -o?)"}},
  WarningCase{"NothingNear",     {"--frobnicate"},        {"unknown option --frobnicate"}},
  WarningCase{"Ambiguous",       {"--size=5"},            {"unknown option --size=5"}},
  WarningCase{"WordsBeforeInput", {"b.bmp", "c d.bmp", "-q", "-i", "a.bmp", "e.bmp"},
                                 {"not used: b.bmp \"c d.bmp\""}},
  WarningCase{"MoreInputs",      {"-i", "a.bmp", "b.bmp", "c d.bmp", "-q", "e.bmp", "--input=f.bmp"}, {}},
  WarningCase{"LateCommands",    {"-i", "a.bmp", "--help", "-V", "-t"},
                                 {"--help is read only as the first parameter; ignored",
                                  "-V is read only as the first parameter; ignored",
                                  "-t is read only as the first parameter; ignored"}},
  WarningCase{"UnknownKeyword",  {"--wm-text-position=center"},
                                 {"--wm-text-position: unknown keyword \"center\"; TOPLEFT is used instead (accepted: " + kPositions + ")"}},
  WarningCase{"OtherFormatWord", {"--png-compression=rle", "--tiff-compression=lzw", "--png-compression=lzw"},
                                 {"--png-compression: \"rle\" is not a png method; ZLIB1 is used instead (accepted: NONE, ZLIB1, ZLIB6, ZLIB9)",
                                  "--png-compression: \"lzw\" is not a png method; the value 6 is used instead (accepted: NONE, ZLIB1, ZLIB6, ZLIB9)"}},
  WarningCase{"OnlyKeyword",     {"--wm-text-size=big"},  {"--wm-text-size: unknown keyword \"big\"; FIXED is used instead (accepted: FIXED)"}},
  WarningCase{"FlagValue",       {"--keep-aspect-ratio=banana", "--QUIET=0"},
                                 {"--keep-aspect-ratio: takes no value; \"banana\" is ignored",
                                  "--QUIET: takes no value; \"0\" is ignored"}},
  WarningCase{"Numbers",         {"--jpg-quality=80%", "--width=abc", "--height=12px", "--jpg-quality=99999999999", "--gamma=1,5"},
                                 {"--jpg-quality: \"80%\" is read as 80",
                                  "--width: \"abc\" is not a number; 0 is used",
                                  "--height: \"12px\" is read as 12",
                                  "--jpg-quality: \"99999999999\" is out of range; 1215752191 is used",
                                  "--gamma: \"1,5\" is read as 1.00"}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ReasonCase {
  const char* name;
  std::vector<std::string> parameters;
  std::string reason;
};

class OptionErrorReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(OptionErrorReasonTest, SaysWhatIsWrongWithTheValue) {
  freshState();
  ParseResult r = parseParameters(GetParam().parameters, settings());
  EXPECT_EQ(r.error, "Incorrect number of parameters");
  EXPECT_EQ(r.notes.reason, GetParam().reason);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, OptionErrorReasonTest, ::testing::Values(
  ReasonCase{"NoEquals",     {"--JPG-Quality", "80"}, "--JPG-Quality takes its value after \"=\" in the same parameter: --jpg-quality=VALUE"},
  ReasonCase{"EmptyValue",   {"--width="},            "--width= gives no value"},
  ReasonCase{"DashedValue",  {"--input=-x.bmp"},      "--input=-x.bmp: a value may not begin with \"-\""},
  ReasonCase{"LongDashed",   {"--wm-text=--x"},       "--wm-text=--x: a value may not begin with \"--\""},
  ReasonCase{"LastInput",    {"-i"},                  "-i takes its value from the next parameter, and none follows"},
  ReasonCase{"EmptyNext",    {"-o", ""},              "-o is followed by an empty parameter"},
  ReasonCase{"OptionNext",   {"-i", "-o", "x"},       "-i takes the next parameter as its value, but -o begins with \"-\""}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ProfileNotes, KeysAndValuesThatAreNotReadAsWritten) {
  freshState();
  test::TempDir dir;
  const std::string path = (dir / "p.ini").string();
  test::writeFile(path,
                  "[CLI]\nJPG-QUALITY=70\n-width=5\n--jpg-qualty=5\n--input=x.bmp\n--flip-horizontal=0\n"
                  "--flip-vertical=\n--wm-text-position = centre\n--jpg-quality = 80 \n--wm-solid-opacity=9\n");
  CommandNotes notes;
  ASSERT_TRUE(LoadProfile(path, settings(), &notes));
  const std::string at = "profile " + path + ", ";
  EXPECT_EQ(notes.warnings,
            (std::vector<std::string>{
                at + "key JPG-QUALITY is not read: option keys begin with \"--\", as in --JPG-QUALITY",
                at + "key -width is not read: option keys begin with \"--\", as in --WIDTH",
                at + "key --jpg-qualty is no option; ignored (did you mean --jpg-quality?)",
                at + "key --input is read only on the command line; ignored",
                at + "key --flip-horizontal: takes no value; \"0\" is ignored",
                at + "key --wm-text-position: unknown keyword \"centre\"; TOPLEFT is used instead (accepted: " +
                    kPositions + ")",
            }));
  EXPECT_EQ(settings().jpgQuality, 80);
  EXPECT_EQ(settings().solidOpacity, 9);
  EXPECT_EQ(notes.reason, "");

  test::writeFile(path, "[General]\n--jpg-quality=5\n");
  notes = {};
  EXPECT_TRUE(LoadProfile(path, settings(), &notes));
  EXPECT_EQ(notes.warnings, std::vector<std::string>{at + "no group [CLI]: nothing is read from it"});
}

TEST(ProfileNotes, ReasonWhenTheFileCannotBeRead) {
  freshState();
  test::TempDir dir;
  struct Case {
    std::string path, reason;
  };
  for (const Case& c : {Case{"", "--profile names no file"},
                        Case{(dir / "none.ini").string(), "profile " + (dir / "none.ini").string() + " does not exist"},
                        Case{dir.path().string(), "profile " + dir.path().string() + " is a folder"}}) {
    CommandNotes notes;
    EXPECT_FALSE(LoadProfile(c.path, settings(), &notes)) << c.path;
    EXPECT_EQ(notes.reason, c.reason);
  }
}

TEST(NearestOption, OffersOnlyWhatIsClose) {
  EXPECT_EQ(nearestOption("--GREYSCALE", kCommandLine), "--greyscale");
  EXPECT_EQ(nearestOption("--GRAYSCALE=1", kCommandLine), "--greyscale");
  EXPECT_EQ(nearestOption("--KEEP-ASPECT", kCommandLine), "--keep-aspect-ratio");
  EXPECT_EQ(nearestOption("-HELP", kCommandLine), "--help");
  EXPECT_EQ(nearestOption("-X", kCommandLine), "");
  EXPECT_EQ(nearestOption("--", kCommandLine), "");
  // A profile is offered only what a profile reads.
  EXPECT_EQ(nearestOption("--INPUTS", kProfileFile), "");
  EXPECT_EQ(nearestOption("--INPUTS", kCommandLine), "--input");
}

}  // namespace
}  // namespace tarvex
