#include <gtest/gtest.h>

#include "cli/keywords.h"
#include "cli/options.h"
#include "cli/parser.h"
#include "core/input_gathering.h"
#include "core/progress_line.h"
#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "persist/session.h"

namespace tarvex {
namespace {

class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buildOutputFormats();
    buildInputFormats();
    resetWorkState();
    defaults = ConversionSettings{};
    applyDefaults(defaults, true);
    last = ParseResult{};
  }
  // The request of the parse is kept: `s` and last.batch are what it asks.
  const ParseResult& parse(std::vector<std::string> parameters) { return last = parseParameters(parameters, defaults); }
  ConversionSettings defaults;
  ParseResult last;
  const ConversionSettings& s = last.batch.settings;
};

TEST_F(ParserTest, MissingValuesAreIncorrectNumberOfParameters) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--jpg-quality", "80"}, {"-i"}, {"-i", "-o", "x"}, {"-o"}, {"--input="},
        {"--width="}, {"-c", "-q"}}) {
    SetUp();
    EXPECT_EQ(parse(args).error, "Incorrect number of parameters") << args.front();
  }
}

TEST_F(ParserTest, ParsingStopsAtTheFirstError) {
  EXPECT_EQ(parse({"--width=5", "--jpg-quality", "--height=7"}).error, "Incorrect number of parameters");
  EXPECT_EQ(s.imageWidth, 5);
  EXPECT_EQ(s.imageHeight, 0);
}

TEST_F(ParserTest, QuotedTextIsJoinedAcrossParameters) {
  EXPECT_EQ(parse({"-i", "\"/My", "Pictures/a.bmp\"", "-q"}).error, "");
  EXPECT_EQ(last.batch.inputPath, "/My Pictures/a.bmp");
  EXPECT_TRUE(last.batch.inputGiven);
  EXPECT_TRUE(parse({"--wm-text=\"Hello", "big", "world\"", "-p"}).pause);
  EXPECT_EQ(s.text, "Hello big world");
  EXPECT_EQ(s.doWatermark, 1);
  // -c only loses its quotes.
  parse({"-c", "\"jpg\""});
  EXPECT_EQ(last.batch.conversionType, "jpg");
}

TEST_F(ParserTest, LongAndShortFormsTakeTheirValues) {
  ParseResult r = parse({" -I ", "a.bmp", "--OUTPUT=/out", "--conversion=jpg", "-d", "-Q"});
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.quiet);
  EXPECT_EQ(last.batch.inputPath, "a.bmp");
  EXPECT_EQ(last.batch.outputFolder, "/out");
  EXPECT_EQ(last.batch.conversionType, "jpg");
  EXPECT_TRUE(last.batch.debug);
}

TEST_F(ParserTest, UnknownOptionsAndLateHelpAreSkipped) {
  EXPECT_EQ(parse({"--foo", "word", "--help", "--width=50"}).error, "");
  EXPECT_EQ(s.imageWidth, 50);
  EXPECT_EQ(s.doImageResize, 1);
  EXPECT_EQ(s.imageHeight, 0);
  EXPECT_FALSE(last.batch.inputGiven);
}

// The words a desktop start takes as its input: not flags, not options, not
// the value a one-letter option takes from the next parameter.
TEST_F(ParserTest, WordsAreTheParametersThatAreNeitherOptionsNorTheirValues) {
  const ParseResult r = parse({"-q", "photos", "-o", "/out", "--jpg-quality=80", "b.bmp", "-d"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.words, (std::vector<std::string>{"photos", "b.bmp"}));
}

struct OptionCase {
  const char* parameter;
  int ConversionSettings::*field;
  int expected;
};

class OptionValueTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionValueTest, ReadsTheValueKind) {
  ConversionSettings defaults;
  applyDefaults(defaults, true);
  EXPECT_EQ(parseParameters({GetParam().parameter}, defaults).batch.settings.*GetParam().field, GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, OptionValueTest, ::testing::Values(
  OptionCase{"--jpg-quality=80",          &ConversionSettings::jpgQuality,      80},
  OptionCase{"--jpg-quality=$50",         &ConversionSettings::jpgQuality,      80},
  OptionCase{"--jpg-quality=%1010000",    &ConversionSettings::jpgQuality,      80},
  OptionCase{"--jpg-quality=  -7xyz",     &ConversionSettings::jpgQuality,      -7},
  OptionCase{"--jpg-quality=abc",         &ConversionSettings::jpgQuality,      0},
  OptionCase{"--bmp-compression=lzw",     &ConversionSettings::bmpCompression,  6},
  OptionCase{"--png-compression=ZLIB9",   &ConversionSettings::pngCompression,  3},
  OptionCase{"--tiff-color-model=cmyk",   &ConversionSettings::tiffColorModel,  1},
  OptionCase{"--jpg-chroma=high",         &ConversionSettings::jpgChroma,       3},
  OptionCase{"--jpg-save-as=Progressive", &ConversionSettings::jpgSaveAs,       3},
  OptionCase{"--fr-solid-opacity=128",    &ConversionSettings::solidOpacity,    128},
  OptionCase{"--threshold=$FF",           &ConversionSettings::imageThreshold,  255}));
// clang-format on

TEST_F(ParserTest, KeywordsAndFlags) {
  parse({"--resize-algorithm=Lanczos", "--rotation-type=advanced", "--wm-text-size=whatever",
         "--png-interlaced=0", "--flip-vertical", "--no-subfolders", "--file-timestamp=CUSTOM"});
  EXPECT_EQ(s.imageResizeAlgorithm, 5);
  EXPECT_EQ(s.imageRotationType, 1);
  EXPECT_EQ(s.textSize, 0);
  EXPECT_EQ(s.pngInterlaced, 1);  // a flag ignores any value after "="
  EXPECT_EQ(s.doImageFlipVertical, 1);
  EXPECT_EQ(s.keepSubfolders, 0);
  EXPECT_EQ(s.fileTimestamp, 2);
  parse({"--resize-algorithm=nearest"});
  EXPECT_EQ(s.imageResizeAlgorithm, 0);  // unknown keyword: the first entry
}

TEST_F(ParserTest, OptionsSwitchTheirStageOn) {
  parse({"--rotation=90", "--brightness=10", "--gamma=2.5", "--threshold=9", "--fr-solid-top=3",
         "--wm-image=/logo.png"});
  EXPECT_EQ(s.doImageRotation, 1);
  EXPECT_EQ(s.imageRotation, 90);
  EXPECT_EQ(s.doImageColorCorrection, 1);
  EXPECT_FLOAT_EQ(s.imageGamma, 2.5f);
  EXPECT_EQ(s.doImageThreshold, 1);
  EXPECT_EQ(s.doFrame, 1);
  EXPECT_EQ(s.doWatermark, 2);
  applyDefaults(true);
  parse({"--invert"});
  EXPECT_EQ(s.imageInvert, 1);
  EXPECT_EQ(s.doImageColorCorrection, 1);
}

TEST_F(ParserTest, ProfileWithEmptyPathIsInvalid) {
  EXPECT_EQ(parse({"--profile=\"\""}).error, "Invalid profile file");
  EXPECT_EQ(parse({"--profile=/no/such/file.ini"}).error, "Invalid profile file");
}

// The keyword words of a setting, found by its field.
const SettingDescriptor& settingFor(const SettingField& field) { return *settingOf(field); }
// Once -i is given, plain words are inputs too, in the order written, with
// the path lists among them; the first path is the run's input path.
TEST_F(ParserTest, InputsAreGatheredInTheOrderWritten) {
  ParseResult r = parse({"-i", "a.bmp", "b dir", "--files-from=list", "-q", "c.bmp", "--files0-from=-",
                         "--input=d.bmp"});
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.notes.warnings.empty());
  const std::vector<std::pair<InputSourceKind, std::string>> expected = {
      {InputSourceKind::Path, "a.bmp"},     {InputSourceKind::Path, "b dir"},
      {InputSourceKind::PathList, "list"},  {InputSourceKind::Path, "c.bmp"},
      {InputSourceKind::NulPathList, "-"}, {InputSourceKind::Path, "d.bmp"}};
  ASSERT_EQ(r.batch.inputs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.batch.inputs[i].kind, expected[i].first) << i;
    EXPECT_EQ(r.batch.inputs[i].text, expected[i].second) << i;
  }
  EXPECT_EQ(last.batch.inputPath, "a.bmp");
  EXPECT_TRUE(r.quiet);
}

TEST_F(ParserTest, AListAloneStartsTheConsoleRun) {
  ParseResult r = parse({"--files-from=paths.txt"});
  EXPECT_TRUE(last.batch.inputGiven);
  EXPECT_EQ(last.batch.inputPath, "");
  ASSERT_EQ(r.batch.inputs.size(), 1u);
}

TEST_F(ParserTest, RunOptionsOfManyFiles) {
  ParseResult r = parse({"-i", "a", "-j", "3", "--max-memory=512m", "--progress=Always", "--json", "--dry-run",
                         "--exists=SKIP"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.batch.jobs, 3u);
  EXPECT_EQ(r.batch.maxMemory, 512ll << 20);
  EXPECT_EQ(r.batch.progress, ProgressMode::Always);
  EXPECT_TRUE(r.batch.json);
  EXPECT_TRUE(r.batch.dryRun);
  EXPECT_EQ(s.existsPolicy, 1);
  EXPECT_EQ(parse({"-i", "a", "--jobs=16"}).batch.jobs, 16u);
  ParseResult none = parse({"-i", "a"});
  EXPECT_EQ(none.batch.jobs, 0u);
  EXPECT_EQ(none.batch.maxMemory, 0);
  EXPECT_EQ(none.batch.progress, ProgressMode::Auto);
}

struct RunValueCase {
  std::vector<std::string> parameters;
  std::string error;
  std::string reason;
};

class RunValueErrorTest : public ParserTest, public ::testing::WithParamInterface<RunValueCase> {};

TEST_P(RunValueErrorTest, ABadValueEndsTheParseWithItsReason) {
  ParseResult r = parse(GetParam().parameters);
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_EQ(r.notes.reason, GetParam().reason);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, RunValueErrorTest, ::testing::Values(
  RunValueCase{{"-j", "0"}, "Invalid jobs value", "-j takes a whole number of files from 1 to 1024, not 0"},
  RunValueCase{{"--jobs=2x"}, "Invalid jobs value", "--jobs takes a whole number of files from 1 to 1024, not 2x"},
  RunValueCase{{"--jobs=5000"}, "Invalid jobs value", "--jobs takes a whole number of files from 1 to 1024, not 5000"},
  RunValueCase{{"--max-memory=lots"}, "Invalid max-memory value",
               "--max-memory=lots: give a size of at least 8M, such as 512M or 2G (a number without K, M or G counts bytes)"},
  RunValueCase{{"--max-memory=0"}, "Invalid max-memory value",
               "--max-memory=0: give a size of at least 8M, such as 512M or 2G (a number without K, M or G counts bytes)"},
  RunValueCase{{"--max-memory=100"}, "Invalid max-memory value",
               "--max-memory=100 is 100 bytes, less than one file needs: give a size of at least 8M, such as 512M or 2G "
               "(a number without K, M or G counts bytes)"},
  RunValueCase{{"--progress=sometimes"}, "Invalid progress value", "--progress=sometimes: give auto, always or never"},
  RunValueCase{{"--exists=replace"}, "Invalid exists value", "--exists=replace: give overwrite, skip, rename, update or fail"}));
// clang-format on

TEST(Keywords, NamesComeFromTheFormatsOwnList) {
  using S = ConversionSettings;
  EXPECT_EQ(keywordName(1, settingFor(&S::pngCompression)), "ZLIB1");
  EXPECT_EQ(keywordName(1, settingFor(&S::tiffCompression)), "CCITTFAX3");
  EXPECT_EQ(keywordName(1, settingFor(&S::bmpCompression)), "RLE");
  EXPECT_EQ(keywordName(9, settingFor(&S::tiffCompression)), "");
  EXPECT_EQ(keywordName(8, settingFor(&S::textPosition)), "BOTTOMRIGHT");
  EXPECT_EQ(keywordName(2, settingFor(&S::fontEffect)), "STRIKETHROUGHT");
  EXPECT_EQ(keywordName(7, settingFor(&S::doFrame)), "");
  EXPECT_EQ(keywordValue("48hs", settingFor(&S::rawLoadAs)), 4);
}

// A compression word of another format is read as that format's number; a
// word of no compression list gives 0.
TEST(Keywords, CompressionWordsAreReadAcrossFormats) {
  using S = ConversionSettings;
  EXPECT_EQ(keywordValue("zip", settingFor(&S::bmpCompression)), 1);
  EXPECT_EQ(keywordValue("LZW", settingFor(&S::pngCompression)), 6);
  EXPECT_TRUE(isKeyword("PIZ", settingFor(&S::tgaCompression)));
  EXPECT_FALSE(isKeyword("BICUBIC", settingFor(&S::tgaCompression)));
  EXPECT_EQ(keywordValue("BICUBIC", settingFor(&S::tiffCompression)), 0);
  EXPECT_FALSE(isKeyword("ZIP", settingFor(&S::imageResizeAlgorithm)));
}

TEST(OptionTable, EveryRowIsWellFormed) {
  for (const OptionRow& row : optionTable()) {
    EXPECT_TRUE(row.name.starts_with("--")) << row.name;
    const SettingDescriptor* setting = optionSetting(row);
    EXPECT_EQ(row.kind == ValueKind::Keyword, setting && !keywordWords(*setting).empty()) << row.name;
    if (row.action == OptionAction::Setting) {
      bool hasField = std::visit([](auto member) { return member != nullptr; }, row.field);
      EXPECT_TRUE(hasField) << row.name;
    }
  }
  EXPECT_EQ(findOption("--WM-SOLID-OPACITY", kCommandLine), nullptr);
  EXPECT_NE(findOption("--WM-SOLID-OPACITY", kProfileFile), nullptr);
  EXPECT_NE(findOption("--FR-SOLID-OPACITY", kProfileFile), nullptr);
  EXPECT_EQ(findOption("--INPUT", kProfileFile), nullptr);
  EXPECT_EQ(findOption("-I", kProfileFile), nullptr);
}

}  // namespace
}  // namespace tarvex
