#include <gtest/gtest.h>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/stages/output_depth.h"
#include "engine/stages/stages.h"
#include "engine/run/run.h"
#include "test_images.h"

namespace tarvex {
namespace {

using test::ImagePtr;
using test::makeColourImage;
using test::makePaletteImage;
using test::Palette;

struct AutoCase {
  const char* format;
  int inputDepth;
  bool inputGrey;
  int expected;
};

TEST(ChooseAutoDepth, TakesTheFirstListedDepthNotBelowTheLoadedOne) {
  buildOutputFormats();
  // clang-format off
  const AutoCase cases[] = {
    {"png",  24, false, 24},
    {"png",  16, false, 24},   // first entry not below 16
    {"png",  64, false, 48},   // above every entry: the last one
    {"png",   4, false,  4},   // palette formats keep a colour palette
    {"bmp",   8, false,  8},
    {"jpg",  24, false, 24},
    {"jpg",  32, false, 24},
    {"jpg",   8, true,   8},   // a grey ramp stays grey
    {"jpg",   1, true,   8},   // black and white becomes grey
    {"jpg",   8, false, 24},   // a colour palette is never made grey
    {"jpg",   4, false, 24},
    {"jpg",   1, false, 24},
    {"j2k",   8, false, 24},
    {"jp2",  32, false, 32},
    {"jxr",   1, true,   1},
    {"jxr",   1, false, 24},
    {"jxr",  16, false, 16},
    {"none", 24, false,  0},   // no record: no depth
  };
  // clang-format on
  for (const AutoCase& c : cases)
    EXPECT_EQ(chooseAutoDepth(c.format, c.inputDepth, c.inputGrey), c.expected)
        << c.format << " " << c.inputDepth << (c.inputGrey ? " grey" : " colour");
}

TEST(IsGreyPicture, KnowsRampsFromColourPalettes) {
  EXPECT_TRUE(isGreyPicture(ImagePtr(makePaletteImage(1, Palette::GreyRamp)).get()));
  EXPECT_TRUE(isGreyPicture(ImagePtr(makePaletteImage(1, Palette::InverseRamp)).get()));
  EXPECT_TRUE(isGreyPicture(ImagePtr(makePaletteImage(4, Palette::GreyRamp)).get()));
  EXPECT_TRUE(isGreyPicture(ImagePtr(makePaletteImage(8, Palette::GreyRamp)).get()));
  EXPECT_TRUE(isGreyPicture(ImagePtr(makePaletteImage(4, Palette::Greys)).get()));
  EXPECT_FALSE(isGreyPicture(ImagePtr(makePaletteImage(1, Palette::Colour)).get()));
  EXPECT_FALSE(isGreyPicture(ImagePtr(makePaletteImage(8, Palette::Colour)).get()));
  EXPECT_FALSE(isGreyPicture(ImagePtr(makeColourImage(24, {128, 128, 128, 0})).get()));
  EXPECT_FALSE(isGreyPicture(nullptr));
}

enum class Loaded { Greys4, Bw1, Colour1, Colour4, Grey8, InverseGrey8, Colour8, Rgb16, Rgb24, Rgb32 };

FIBITMAP* makeLoaded(Loaded kind) {
  switch (kind) {
    case Loaded::Greys4: return makePaletteImage(4, Palette::Greys);
    case Loaded::Bw1: return makePaletteImage(1, Palette::GreyRamp);
    case Loaded::Colour1: return makePaletteImage(1, Palette::Colour);
    case Loaded::Colour4: return makePaletteImage(4, Palette::Colour);
    case Loaded::Grey8: return makePaletteImage(8, Palette::GreyRamp);
    case Loaded::InverseGrey8: return makePaletteImage(8, Palette::InverseRamp);
    case Loaded::Colour8: return makePaletteImage(8, Palette::Colour);
    case Loaded::Rgb16: return makeColourImage(16);
    case Loaded::Rgb24: return makeColourImage(24);
    case Loaded::Rgb32: return makeColourImage(32);
  }
  return nullptr;
}

struct DepthCase {
  const char* name;
  const char* format;
  Loaded loaded;
  bool madeTrueColour;  // an earlier stage handed on a 24-bit copy
  int target;           // 0 = automatic
  int expectedDepth;    // 0 = no image
  FREE_IMAGE_COLOR_TYPE expectedType;
};

// clang-format off
const DepthCase kDepthCases[] = {
  {"JpgAutoKeeps24",               "jpg",  Loaded::Rgb24,        false, 0, 24, FIC_RGB},
  {"JpgAuto32Becomes24",           "jpg",  Loaded::Rgb32,        false, 0, 24, FIC_RGB},
  {"JpgAuto16Becomes24",           "jpg",  Loaded::Rgb16,        false, 0, 24, FIC_RGB},
  {"JpgAutoGreyRampStays8",        "jpg",  Loaded::Grey8,        false, 0,  8, FIC_MINISBLACK},
  {"JpgAutoGreyAfterStageIs8",     "jpg",  Loaded::Grey8,        true,  0,  8, FIC_MINISBLACK},
  {"JpgAutoUnorderedGreysAreGrey8", "jpg", Loaded::Greys4,     false, 0,  8, FIC_MINISBLACK},
  {"JpgAutoInverseRampIsGrey8",    "jpg",  Loaded::InverseGrey8, false, 0,  8, FIC_MINISBLACK},
  {"JpgAutoBlackWhiteIsGrey8",     "jpg",  Loaded::Bw1,          false, 0,  8, FIC_MINISBLACK},
  {"JpgAutoColour8StaysColour",    "jpg",  Loaded::Colour8,      false, 0, 24, FIC_RGB},
  {"JpgAutoColour8AfterStage",     "jpg",  Loaded::Colour8,      true,  0, 24, FIC_RGB},
  {"JpgAutoColour4StaysColour",    "jpg",  Loaded::Colour4,      false, 0, 24, FIC_RGB},
  {"JpgAutoColour1StaysColour",    "jpg",  Loaded::Colour1,      false, 0, 24, FIC_RGB},
  {"JpgExplicit8IsGrey",           "jpg",  Loaded::Rgb24,        false, 8,  8, FIC_MINISBLACK},
  {"JpgExplicit8OfPaletteIsGrey",  "jpg",  Loaded::Colour8,      false, 8,  8, FIC_MINISBLACK},
  {"JpgExplicit8Of4BitIsGrey",     "jpg",  Loaded::Colour4,      false, 8,  8, FIC_MINISBLACK},
  {"PngExplicit8IsAPalette",       "png",  Loaded::Rgb24,        false, 8,  8, FIC_PALETTE},
  {"PngAuto16Becomes24",           "png",  Loaded::Rgb16,        false, 0, 24, FIC_RGB},
  {"PngAutoPaletteStays4",         "png",  Loaded::Colour4,      false, 0,  4, FIC_PALETTE},
  {"PngAuto4BackFrom24",           "png",  Loaded::Colour4,      true,  0,  4, FIC_PALETTE},
  {"Bmp32",                        "bmp",  Loaded::Rgb24,        false, 32, 32, FIC_RGB},
  {"Bmp4",                         "bmp",  Loaded::Rgb24,        false, 4,  4, FIC_PALETTE},
  {"Bmp1Dithers",                  "bmp",  Loaded::Rgb24,        false, 1,  1, FIC_MINISBLACK},
  {"Png48",                        "png",  Loaded::Rgb24,        false, 48, 48, FIC_RGB},
  {"Tiff96",                       "tiff", Loaded::Rgb24,        false, 96, 96, FIC_RGB},
  {"UnknownDepthGivesNoImage",     "jpg",  Loaded::Rgb24,        false, 7,  0, FIC_RGB},
  {"NoFormatRecordGivesNoImage",   "none", Loaded::Rgb24,        false, 0,  0, FIC_RGB},
};
// clang-format on

class OutputDepthStageTest : public ::testing::TestWithParam<DepthCase> {
 protected:
  void SetUp() override { buildOutputFormats(); }
};

TEST_P(OutputDepthStageTest, ConvertsToTheDepthTheOutputNeeds) {
  const DepthCase& c = GetParam();
  FIBITMAP* image = makeLoaded(c.loaded);
  ConversionSettings s;
  RunPlan plan;
  FileJob job;
  plan.formatKey = c.format;
  plan.targetDepth = c.target;
  plan.autoDepth = c.target == 0;
  job.inputDepth = static_cast<int>(FreeImage_GetBPP(image));
  job.inputGrey = isGreyPicture(image);
  if (c.madeTrueColour) {
    FIBITMAP* copy = FreeImage_ConvertTo24Bits(image);
    FreeImage_Unload(image);
    image = copy;
  }
  tarvex::Run run;
  ImagePtr result = outputDepthStage(ImagePtr(image), StageContext{s, plan, job, 0, 0, run});
  if (c.expectedDepth == 0) {
    EXPECT_EQ(result, nullptr);
    return;
  }
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(static_cast<int>(FreeImage_GetBPP(result.get())), c.expectedDepth);
  EXPECT_EQ(FreeImage_GetColorType(result.get()), c.expectedType);
  EXPECT_EQ(job.targetDepth, c.expectedDepth) << "%bpp% names the depth written";
  EXPECT_EQ(FreeImage_GetWidth(result.get()), 8u);
}

INSTANTIATE_TEST_SUITE_P(Conversions, OutputDepthStageTest, ::testing::ValuesIn(kDepthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputDepthStage, AColourPaletteKeepsItsColours) {
  buildOutputFormats();
  ConversionSettings s;
  RunPlan plan;
  FileJob job;
  plan.formatKey = "jpg";
  plan.autoDepth = true;
  FIBITMAP* image = makePaletteImage(8, Palette::Colour);
  job.inputDepth = 8;
  job.inputGrey = false;
  tarvex::Run run;
  ImagePtr result = outputDepthStage(ImagePtr(image), StageContext{s, plan, job, 0, 0, run});
  ASSERT_NE(result, nullptr);
  RGBQUAD pixel{};
  ASSERT_TRUE(FreeImage_GetPixelColor(result.get(), 0, 0, &pixel));  // index 0: red
  EXPECT_EQ(pixel.rgbRed, 255);
  EXPECT_EQ(pixel.rgbGreen, 0);
  EXPECT_EQ(pixel.rgbBlue, 0);
}

TEST(OutputDepthStage, SixteenBitsArePackedByFormat) {
  buildOutputFormats();
  ConversionSettings s;
  for (const char* format : {"tga", "ico", "bmp"}) {
    RunPlan plan;
    FileJob job;
    plan.formatKey = format;
    plan.targetDepth = 16;
    tarvex::Run run;
    ImagePtr result = outputDepthStage(ImagePtr(makeColourImage(24)), StageContext{s, plan, job, 0, 0, run});
    ASSERT_NE(result, nullptr);
    bool fiveFiveFive = std::string(format) != "bmp";
    EXPECT_EQ(FreeImage_GetGreenMask(result.get()), fiveFiveFive ? FI16_555_GREEN_MASK : FI16_565_GREEN_MASK)
        << format;
  }
}

TEST(OutputDepthStage, AutomaticDepthFollowsTheLoadedFileNotTheCurrentImage) {
  buildOutputFormats();
  ConversionSettings s;
  RunPlan plan;
  FileJob job;
  plan.formatKey = "png";
  plan.autoDepth = true;
  job.inputDepth = 24;  // loaded at 24, made 1-bit by the threshold stage
  FIBITMAP* image = FreeImage_Threshold(ImagePtr(makeColourImage(24)).get(), 128);
  tarvex::Run run;
  ImagePtr result = outputDepthStage(ImagePtr(image), StageContext{s, plan, job, 0, 0, run});
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(FreeImage_GetBPP(result.get()), 24u);
}

}  // namespace
}  // namespace tarvex
