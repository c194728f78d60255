#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/run/run_plan.h"
#include "support/program.h"
#include "persist/session.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

struct FlagsCase {
  const char* name;
  const char* key;
  void (*set)(ConversionSettings&);
  int flags;
};

class SaveFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(SaveFlagsTest, CombinesTheFormatsSettings) {
  ConversionSettings s;
  s.jpgQuality = 95;
  GetParam().set(s);
  EXPECT_EQ(formatSaveOptions(GetParam().key, s).libraryFlags, GetParam().flags);
}

// The JPEG writer reads the settings as the library's save reads their flags:
// a quality past the seven bits it keeps is one of its named levels.
TEST(FormatSaveOptionsTest, TheJpegFieldsAreTheLibrarysReadingOfItsFlags) {
  ConversionSettings s;
  s.jpgQuality = 80;
  s.jpgChroma = 1;
  s.jpgSaveAs = 1;
  FormatSaveOptions save = formatSaveOptions("jpg", s);
  EXPECT_EQ(save.jpegQuality, 80);
  EXPECT_EQ(save.lumaAcross * 10 + save.lumaDown, 21);
  EXPECT_TRUE(save.baseline);
  EXPECT_EQ(save.jpegCoding, JpegCoding::Standard);
  s.jpgQuality = 200;  // 0x80 | 72: the library's "superb"
  s.jpgSaveAs = 3;
  save = formatSaveOptions("jpg", s);
  EXPECT_EQ(save.jpegQuality, 100);
  EXPECT_FALSE(save.baseline);
  EXPECT_EQ(save.jpegCoding, JpegCoding::Progressive);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Flags, SaveFlagsTest, ::testing::Values(
  FlagsCase{"JpgProgressive",  "jpg",  [](ConversionSettings& s) { s.jpgSaveAs = 3; },                        73823},
  FlagsCase{"JpgDefault",      "jpg",  [](ConversionSettings&) {},                                            95 + 65536},
  FlagsCase{"JpgLowBaseline",  "jpg",  [](ConversionSettings& s) { s.jpgChroma = 1; s.jpgSaveAs = 1; },      95 + 32768 + 262144},
  FlagsCase{"JpgHighOptimize", "jpg",  [](ConversionSettings& s) { s.jpgChroma = 3; s.jpgSaveAs = 2; },      95 + 4096 + 131072},
  FlagsCase{"JpgMedium",       "jpg",  [](ConversionSettings& s) { s.jpgChroma = 2; },                        95 + 16384},
  FlagsCase{"PngInterlaced",   "png",  [](ConversionSettings& s) { s.pngCompression = 2; s.pngInterlaced = 1; }, 518},
  FlagsCase{"PngNone",         "png",  [](ConversionSettings&) {},                                            256},
  FlagsCase{"PngOutOfList",    "png",  [](ConversionSettings& s) { s.pngCompression = 9; },                   0},
  FlagsCase{"BmpRle",          "bmp",  [](ConversionSettings& s) { s.bmpCompression = 1; },                   1},
  FlagsCase{"BmpOutOfList",    "bmp",  [](ConversionSettings& s) { s.bmpCompression = 6; },                   0},
  FlagsCase{"ExrB44",          "exr",  [](ConversionSettings& s) { s.exrCompression = 4; },                   32},
  FlagsCase{"TgaRle",          "tga",  [](ConversionSettings& s) { s.tgaCompression = 1; },                   2},
  FlagsCase{"TiffLzwCmyk",     "tiff", [](ConversionSettings& s) { s.tiffCompression = 6; s.tiffColorModel = 1; }, 16384 + 1},
  FlagsCase{"TiffLab",         "tiff", [](ConversionSettings& s) { s.tiffColorModel = 2; },                   2048},
  FlagsCase{"Jxr",             "jxr",  [](ConversionSettings&) {},                                            100},
  FlagsCase{"Webp",            "webp", [](ConversionSettings&) {},                                            256},
  FlagsCase{"Gif",             "gif",  [](ConversionSettings&) {},                                            0}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class RunPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buildOutputFormats();
    buildInputFormats();
    applyDefaults(true);
    resetWorkState();
  }
  std::string file(const std::string& name, const std::string& bytes = "BMdata") {
    const fs::path path = dir / name;
    test::writeFile(path, bytes);
    return path.string();
  }
  test::TempDir dir;
};

TEST_F(RunPlanTest, ThePlanTakesTheRunWidePartsAndACopyOfTheRequest) {
  RunRequest request;
  request.settings = settings();
  request.settings.pngBpp = 8;
  request.settings.pngInterlaced = 1;
  request.formatKey = "png";
  request.outputFolder = dir.path().string();
  request.naming = {7, 42};
  const std::string input = file("a.bmp");
  ASSERT_EQ(importInput(input, "", request.inputs), 1);
  const PlannedRun planned = planRun(request);
  request.inputs.clear();
  request.settings.pngBpp = 24;
  ASSERT_TRUE(planned.ready());
  const RunPlan& plan = planned.plan;
  EXPECT_EQ(plan.formatKey, "png");
  EXPECT_EQ(plan.formatId, outputFormatId("png"));
  EXPECT_EQ(plan.targetDepth, 8);
  EXPECT_FALSE(plan.autoDepth);
  EXPECT_EQ(plan.save.libraryFlags, formatSaveOptions("png", plan.settings).libraryFlags);
  EXPECT_EQ(plan.settings.pngBpp, 8) << "the plan keeps the settings it was made from";
  EXPECT_EQ(plan.outputFolder, dir.path().string() + "/");
  EXPECT_EQ(plan.inputs, (InputList{{input, ""}}));
  EXPECT_EQ(plan.naming.fileCounter, 7);
  EXPECT_EQ(plan.naming.randomNumber, 42);
  request.formatKey = "jpg";
  EXPECT_TRUE(planRun(request).plan.autoDepth) << "JPG BPP 0 is automatic";
}

// Every problem of the request is found, in the order of the one table.
TEST_F(RunPlanTest, TheChecksFindEveryProblemInTableOrder) {
  RunRequest request;
  request.settings.doImageResize = 1;
  request.settings.doWatermark = 2;
  request.outputFolder = file("plain.bmp");
  EXPECT_EQ(planRun(request).problems,
            (std::vector<RunProblem>{RunProblem::EmptyInput, RunProblem::InvalidOutputFolder, RunProblem::InvalidWidth,
                                     RunProblem::InvalidHeight, RunProblem::EmptyWatermarkImage}));
  request.outputFolder.clear();
  request.mayStartEmpty = true;
  request.settings.doImageResize = 0;
  request.settings.doWatermark = 0;
  EXPECT_EQ(planRun(request).problems, (std::vector<RunProblem>{RunProblem::EmptyOutputFolder}));
  request.besideInputs = true;
  EXPECT_TRUE(planRun(request).ready());
  // A folder the run makes may be missing, but not be a file.
  request = RunRequest{};
  request.mayStartEmpty = request.folderMayBeMissing = true;
  request.outputFolder = (dir / "made" / "later").string();
  EXPECT_TRUE(planRun(request).ready());
  request.outputFolder = file("plain.bmp");
  EXPECT_FALSE(planRun(request).ready());
  for (const RunCheck& row : runChecks()) EXPECT_EQ(runCheckOf(row.problem), &row);
}

struct ImportCase {
  const char* name;
  const char* file;
  const char* bytes;  // nullptr: the file is not there
  int added;
};

// clang-format off
const ImportCase kImportCases[] = {
  {"Bitmap",        "a.bmp",     "BMdata", 1},
  {"UpperCaseDib",  "a.DIB",     "BMdata", 1},
  {"Missing",       "gone.bmp",  nullptr,  1},  // the worker fails it with its reason
  {"Empty",         "empty.bmp", "",       0},
  {"OtherFormat",   "a.png",     "BMdata", 0},
  {"ListFile",      "list.txt",  "a.bmp",  0},
  {"UpperListFile", "list.LST",  "a.bmp",  0},
};
// clang-format on

class ImportInputTest : public RunPlanTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportInputTest, AddsOnlyAnAcceptedFileAndReplacesTheList) {
  const ImportCase& c = GetParam();
  RunRequest request;
  ASSERT_EQ(importInput(file("before.bmp"), "", request.inputs), 1);
  const std::string path = c.bytes ? file(c.file, c.bytes) : (dir / c.file).string();
  EXPECT_EQ(importInput(path, "", request.inputs), c.added);
  EXPECT_EQ(static_cast<int>(request.inputs.size()), c.added);
  EXPECT_EQ(passesCheck(RunProblem::EmptyInput, request), c.added != 0);
  if (c.added) {
    EXPECT_EQ(request.inputs.begin()->first, path);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ImportInputTest, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunPlanTest, ResizingNeedsBothSidesAndAPictureWatermarkItsFile) {
  struct Case {
    int resize, width, height;
    int watermark;
    std::string image;
    RunProblem sides, source;
  };
  const std::string picture = file("mark.bmp"), empty = file("empty.bmp", "");
  const Case cases[] = {
      {0, 0, 0, 0, "", RunProblem::None, RunProblem::None},
      {1, 0, 0, 0, "", RunProblem::InvalidWidth, RunProblem::None},
      {1, 5, 0, 0, "", RunProblem::InvalidHeight, RunProblem::None},
      {1, 5, 7, 0, "", RunProblem::None, RunProblem::None},
      {0, 0, 0, 2, "", RunProblem::None, RunProblem::EmptyWatermarkImage},
      {0, 0, 0, 2, "/nowhere/mark.bmp", RunProblem::None, RunProblem::InvalidWatermarkImage},
      {0, 0, 0, 2, empty, RunProblem::None, RunProblem::InvalidWatermarkImage},
      {0, 0, 0, 2, picture, RunProblem::None, RunProblem::None},
  };
  // The first problem of the rows of one kind of check.
  auto first = [](const RunRequest& request, std::initializer_list<RunProblem> rows) {
    for (RunProblem row : rows)
      if (!passesCheck(row, request)) return row;
    return RunProblem::None;
  };
  for (const Case& c : cases) {
    RunRequest request;
    ConversionSettings& s = request.settings;
    s.doImageResize = static_cast<Flag>(c.resize);
    s.imageWidth = c.width;
    s.imageHeight = c.height;
    s.doWatermark = static_cast<Small>(c.watermark);
    s.image = c.image;
    EXPECT_EQ(first(request, {RunProblem::InvalidWidth, RunProblem::InvalidHeight}), c.sides)
        << c.width << "x" << c.height;
    EXPECT_EQ(first(request, {RunProblem::EmptyWatermarkImage, RunProblem::InvalidWatermarkImage}), c.source)
        << c.image;
  }
}

}  // namespace
}  // namespace tarvex
