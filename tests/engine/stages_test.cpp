// The image stages of the pipeline, called directly on small bitmaps made here.
// A red marker in the top-left corner of a grey picture tells rotations and
// flips apart.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/pool/bands.h"
#include "engine/stages/grey.h"
#include "engine/stages/resample.h"
#include "engine/stages/shear_turn.h"
#include "engine/stages/smooth_turn.h"
#include "engine/stages/stages.h"
#include "engine/run/run.h"
#include "support/same_bitmap.h"
#include "support/pixels.h"

namespace tarvex {
namespace {

using test::Bitmap;
using test::colourAt;
using test::meanLevel;

constexpr RGBQUAD kGrey{128, 128, 128, 0};    // blue, green, red, reserved
constexpr RGBQUAD kMarker{0, 0, 255, 0};      // red
constexpr int kMarkerSize = 16;

// Colour at (x, y) with y = 0 on top, through the palette for <= 8 bits.
void setColour(FIBITMAP* image, int x, int y, RGBQUAD colour) {
  unsigned line = FreeImage_GetHeight(image) - 1 - static_cast<unsigned>(y);
  FreeImage_SetPixelColor(image, x, line, &colour);
}

// A 24- or 32-bit picture: `fill` everywhere, the marker in the top-left corner.
Bitmap makePicture(int width, int height, int bpp = 24, RGBQUAD fill = kGrey, bool marker = true) {
  Bitmap image{FreeImage_Allocate(width, height, bpp)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      setColour(image.get(), x, y, marker && x < kMarkerSize && y < kMarkerSize ? kMarker : fill);
  return image;
}

// A palette picture (1, 4 or 8 bits): index 1 (red) in the marker, index 0 (grey)
// elsewhere.
Bitmap makePalettePicture(int width, int height, int bpp) {
  Bitmap image{FreeImage_Allocate(width, height, bpp)};
  RGBQUAD* palette = FreeImage_GetPalette(image.get());
  palette[0] = kGrey;
  palette[1] = kMarker;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      BYTE index = x < kMarkerSize && y < kMarkerSize ? 1 : 0;
      FreeImage_SetPixelIndex(image.get(), x, height - 1 - y, &index);
    }
  return image;
}

bool isMarker(RGBQUAD c) { return c.rgbRed > 200 && c.rgbGreen < 60 && c.rgbBlue < 60; }

// Which corner holds the marker.
std::string markerCorner(FIBITMAP* image) { return test::markerCorner(image, 3, isMarker); }

// Every pixel of a and b agrees in colour (size and content, not depth).
bool samePixels(FIBITMAP* a, FIBITMAP* b) {
  int width = static_cast<int>(FreeImage_GetWidth(a)), height = static_cast<int>(FreeImage_GetHeight(a));
  if (FreeImage_GetWidth(b) != FreeImage_GetWidth(a) || FreeImage_GetHeight(b) != FreeImage_GetHeight(a)) return false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      RGBQUAD p = colourAt(a, x, y), q = colourAt(b, x, y);
      if (p.rgbRed != q.rgbRed || p.rgbGreen != q.rgbGreen || p.rgbBlue != q.rgbBlue) return false;
    }
  return true;
}

class StageTest : public ::testing::Test {
 protected:
  ConversionSettings settings;
  RunPlan plan;
  FileJob job;
  tarvex::Run run;
  StageContext context{settings, plan, job, 0, 0, run};

  Bitmap apply(Stage stage, Bitmap image) { return stage(std::move(image), context); }
  // Runs the stage and reports whether it handed on the very bitmap it got.
  Bitmap applyKeeping(Stage stage, Bitmap image, bool& same) {
    FIBITMAP* before = image.get();
    Bitmap after = apply(stage, std::move(image));
    same = after.get() == before;
    return after;
  }
};

// ---- rotation ----------------------------------------------------------

struct RotationCase {
  const char* name;
  int angle;
  int width, height;
  const char* marker;
};

class RotateSimpleTest : public StageTest, public ::testing::WithParamInterface<RotationCase> {};

// Positive angles turn counter-clockwise: a quarter turn takes the top-left
// corner to the bottom-left one.
TEST_P(RotateSimpleTest, TurnsCounterClockwise) {
  const RotationCase& c = GetParam();
  settings.doImageRotation = 1;
  settings.imageRotation = c.angle;
  settings.imageRotationType = 0;
  Bitmap out = apply(rotateStage, makePicture(640, 480));
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetWidth(out.get()), static_cast<unsigned>(c.width));
  EXPECT_EQ(FreeImage_GetHeight(out.get()), static_cast<unsigned>(c.height));
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u);
  EXPECT_EQ(markerCorner(out.get()), c.marker);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Angles, RotateSimpleTest, ::testing::Values(
  RotationCase{"quarter",       90, 480, 640, "bottom-left"},
  RotationCase{"half",         180, 640, 480, "bottom-right"},
  RotationCase{"threeQuarter", 270, 480, 640, "top-right"}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(StageTest, SimpleRotationGrowsCanvasWithBackgroundCorners) {
  settings.doImageRotation = 1;
  settings.imageRotation = 45;
  settings.imageRotationBackColor = "00FF20";
  Bitmap out = apply(rotateStage, makePicture(640, 480));
  ASSERT_TRUE(out);
  int width = static_cast<int>(FreeImage_GetWidth(out.get())), height = static_cast<int>(FreeImage_GetHeight(out.get()));
  // 640 cos 45 + 480 sin 45 = 792
  EXPECT_NEAR(width, 792, 2);
  EXPECT_NEAR(height, 792, 2);
  for (auto [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}}) {
    RGBQUAD c = colourAt(out.get(), x, y);
    EXPECT_EQ(c.rgbRed, 0x00) << x << "," << y;
    EXPECT_EQ(c.rgbGreen, 0xFF) << x << "," << y;
    EXPECT_EQ(c.rgbBlue, 0x20) << x << "," << y;
  }
  RGBQUAD centre = colourAt(out.get(), width / 2, height / 2);
  EXPECT_EQ(centre.rgbGreen, kGrey.rgbGreen);
}

TEST_F(StageTest, SimpleRotationWithMalformedColourUsesBlack) {
  settings.doImageRotation = 1;
  settings.imageRotation = 45;
  settings.imageRotationBackColor = "FFFFF";
  Bitmap out = apply(rotateStage, makePicture(64, 48));
  ASSERT_TRUE(out);
  RGBQUAD c = colourAt(out.get(), 0, 0);
  EXPECT_EQ(c.rgbRed + c.rgbGreen + c.rgbBlue, 0);
}

TEST_F(StageTest, AdvancedRotationKeepsCanvasSize) {
  settings.doImageRotation = 1;
  settings.imageRotationType = 1;
  for (int angle : {45, 90}) {
    settings.imageRotation = angle;
    Bitmap out = apply(rotateStage, makePicture(640, 480));
    ASSERT_TRUE(out) << angle;
    EXPECT_EQ(FreeImage_GetWidth(out.get()), 640u) << angle;
    EXPECT_EQ(FreeImage_GetHeight(out.get()), 480u) << angle;
    EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u) << angle;
  }
}

// Angles outside 1..359 and a switched-off stage change nothing, not even the
// depth of a palette picture.
TEST_F(StageTest, RotationOutsideRangeLeavesImageAlone) {
  struct Case {
    int enabled, angle;
  };
  for (Case c : {Case{1, 0}, {1, 360}, {1, -90}, {1, 450}, {0, 90}}) {
    settings.doImageRotation = static_cast<Flag>(c.enabled);
    settings.imageRotation = c.angle;
    bool same = false;
    Bitmap out = applyKeeping(rotateStage, makePalettePicture(64, 48, 8), same);
    EXPECT_TRUE(same) << c.angle;
    EXPECT_EQ(FreeImage_GetBPP(out.get()), 8u) << c.angle;
    EXPECT_EQ(markerCorner(out.get()), "top-left") << c.angle;
  }
}

// Palette, 16-bit pictures rotate in 24 bits and keep their colours.
TEST_F(StageTest, RotationConvertsLowDepthsTo24Bits) {
  settings.doImageRotation = 1;
  settings.imageRotation = 90;
  for (int bpp : {1, 4, 8}) {
    Bitmap out = apply(rotateStage, makePalettePicture(64, 48, bpp));
    ASSERT_TRUE(out) << bpp;
    EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u) << bpp;
    EXPECT_EQ(markerCorner(out.get()), "bottom-left") << bpp;
  }
  Bitmap sixteen{FreeImage_ConvertTo16Bits565(makePicture(64, 48).get())};
  Bitmap out = apply(rotateStage, std::move(sixteen));
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u);
  EXPECT_EQ(markerCorner(out.get()), "bottom-left");
}

TEST_F(StageTest, RotationKeeps32BitsAndUnknownTypeOnlyConverts) {
  settings.doImageRotation = 1;
  settings.imageRotation = 90;
  Bitmap out = apply(rotateStage, makePicture(64, 48, 32));
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 32u);
  EXPECT_EQ(markerCorner(out.get()), "bottom-left");

  settings.imageRotationType = 7;
  out = apply(rotateStage, makePalettePicture(64, 48, 8));
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u);
  EXPECT_EQ(FreeImage_GetWidth(out.get()), 64u);
  EXPECT_EQ(markerCorner(out.get()), "top-left");
}

// ---- resize ------------------------------------------------------------

struct ResizeCase {
  const char* name;
  int width, height;            // picture
  int targetWidth, widthUnit;   // settings
  int targetHeight, heightUnit;
  int keepAspect, type;
  int expectedWidth, expectedHeight;
  bool unchanged;               // the very same bitmap goes on
};

class ResizeTest : public StageTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, FinalSize) {
  const ResizeCase& c = GetParam();
  settings.doImageResize = 1;
  settings.imageWidth = c.targetWidth;
  settings.imageWidthUnit = static_cast<Small>(c.widthUnit);
  settings.imageHeight = c.targetHeight;
  settings.imageHeightUnit = static_cast<Small>(c.heightUnit);
  settings.keepAspectRatio = static_cast<Flag>(c.keepAspect);
  settings.imageResizeType = static_cast<Small>(c.type);
  settings.imageResizeAlgorithm = 0;
  bool same = false;
  Bitmap out = applyKeeping(resizeStage, makePicture(c.width, c.height, 24, kGrey, false), same);
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetWidth(out.get()), static_cast<unsigned>(c.expectedWidth));
  EXPECT_EQ(FreeImage_GetHeight(out.get()), static_cast<unsigned>(c.expectedHeight));
  // Only "the very same bitmap" can be checked by address: a new bitmap may
  // reuse the address of the one the stage unloaded.
  if (c.unchanged) {
    EXPECT_TRUE(same);
  }
}

constexpr int kPx = 0, kPct = 1, kAll = 0, kLarge = 1;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Targets, ResizeTest, ::testing::Values(
  //         name                 picture      width        height     keep type     result     same
  ResizeCase{"landscapeKeep",     1600, 1200,  800, kPx,    800, kPx,    1, kAll,    800,  600, false},
  ResizeCase{"portraitKeep",      1200, 1600,  800, kPx,    800, kPx,    1, kAll,    600,  800, false},
  ResizeCase{"squareUsesWidth",    300,  300,  100, kPx,    200, kPx,    1, kAll,    100,  100, false},
  ResizeCase{"keepRoundsHalfUp",   400,  100,   10, kPx,     50, kPx,    1, kAll,     10,    3, false},
  ResizeCase{"keepThinKeepsOne",  2000,    1,  800, kPx,    600, kPx,    1, kAll,    800,    1, false},
  ResizeCase{"percentHalfEven",   1001,  501,   50, kPct,    50, kPct,   0, kAll,    500,  250, false},
  ResizeCase{"percentHalfEvenUp", 1003,  503,   50, kPct,    50, kPct,   0, kAll,    502,  252, false},
  ResizeCase{"mixedUnits",         200,  100,  300, kPx,     50, kPct,   0, kAll,    300,   50, false},
  ResizeCase{"noAspect",           640,  480,  100, kPx,    100, kPx,    0, kAll,    100,  100, false},
  ResizeCase{"largeOnlySmaller",   640,  480,  800, kPx,    600, kPx,    0, kLarge,  640,  480, true},
  ResizeCase{"largeOnlyTaller",    640,  700,  800, kPx,    600, kPx,    0, kLarge,  800,  600, false},
  ResizeCase{"largeOnlyEqualW",    800,  480,  800, kPx,    600, kPx,    0, kLarge,  800,  600, false},
  ResizeCase{"allImagesEnlarge",   640,  480,  800, kPx,    600, kPx,    0, kAll,    800,  600, false},
  ResizeCase{"zeroWidth",          640,  480,    0, kPx,    600, kPx,    0, kAll,    640,  480, true},
  ResizeCase{"negativeHeight",     640,  480,  800, kPx,    -10, kPx,    1, kAll,    640,  480, true},
  ResizeCase{"negativePercent",    640,  480,  -50, kPct,    50, kPct,   0, kAll,    640,  480, true},
  ResizeCase{"percentRoundsToZero", 640, 480,  100, kPct,     0, kPct,   0, kAll,    640,  480, true},
  ResizeCase{"percentOverflow",    640,  480, 2147483647, kPct, 50, kPct, 0, kAll,   640,  480, true},
  ResizeCase{"unknownUnit",        640,  480,  100, 5,      100, kPx,    0, kAll,    640,  480, true},
  ResizeCase{"sameSize",           640,  480,  640, kPx,    480, kPx,    0, kAll,    640,  480, true},
  ResizeCase{"samePercent",        640,  480,  100, kPct,   100, kPct,   0, kAll,    640,  480, true}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(StageTest, ResizeOffLeavesImageAlone) {
  settings.doImageResize = 0;
  settings.imageWidth = 10;
  settings.imageHeight = 10;
  bool same = false;
  Bitmap out = applyKeeping(resizeStage, makePicture(64, 48), same);
  EXPECT_TRUE(same);
  EXPECT_EQ(FreeImage_GetWidth(out.get()), 64u);
}

// Each algorithm value gives exactly what FreeImage's filter of that name gives.
TEST_F(StageTest, ResizeAlgorithmsMapToFilters) {
  struct Case {
    int algorithm;
    FREE_IMAGE_FILTER filter;
  };
  // clang-format off
  const Case cases[] = {
    {0, FILTER_BOX},      {1, FILTER_BILINEAR},   {2, FILTER_BSPLINE}, {3, FILTER_BICUBIC},
    {4, FILTER_CATMULLROM}, {5, FILTER_LANCZOS3}, {6, FILTER_BICUBIC}, {-1, FILTER_BICUBIC},
  };
  // clang-format on
  Bitmap source = makePicture(61, 47);
  for (int y = 0; y < 47; ++y)
    for (int x = 0; x < 61; ++x)
      setColour(source.get(), x, y, RGBQUAD{BYTE(x * 4), BYTE(y * 5), BYTE((x * y) % 256), 0});
  settings.doImageResize = 1;
  settings.imageWidth = 23;
  settings.imageHeight = 31;
  for (const Case& c : cases) {
    settings.imageResizeAlgorithm = static_cast<Small>(c.algorithm);
    Bitmap expected{FreeImage_Rescale(source.get(), 23, 31, c.filter)};
    Bitmap out = apply(resizeStage, Bitmap{FreeImage_Clone(source.get())});
    ASSERT_TRUE(out) << c.algorithm;
    EXPECT_TRUE(samePixels(out.get(), expected.get())) << c.algorithm;
  }
}

// Large pictures are rescaled in bands on several threads; the result must be
// FreeImage_Rescale's to the byte, in every filter and direction, with the
// resolution carried over.
TEST_F(StageTest, LargeRescaleMatchesFreeImageExactly) {
  struct Case {
    int bpp, width, height, algorithm;
    FREE_IMAGE_FILTER filter;
  };
  // clang-format off
  const Case cases[] = {
    {24,  640,  410, 5, FILTER_LANCZOS3},    // both shrink
    {24,  300,  900, 3, FILTER_BICUBIC},     // width shrinks, height grows
    {24, 1500,  830, 2, FILTER_BSPLINE},     // both grow
    {24, 1500,  500, 4, FILTER_CATMULLROM},  // width grows, height shrinks
    {24, 1280,  600, 1, FILTER_BILINEAR},    // height only
    {32,  999,  820, 0, FILTER_BOX},         // width only, with alpha
  };
  // clang-format on
  for (const Case& c : cases) {
    Bitmap source{FreeImage_Allocate(1280, 820, c.bpp)};
    FreeImage_SetDotsPerMeterX(source.get(), 3779);
    FreeImage_SetDotsPerMeterY(source.get(), 2835);
    for (unsigned y = 0; y < 820; ++y) {
      BYTE* line = FreeImage_GetScanLine(source.get(), y);
      for (unsigned i = 0; i < FreeImage_GetLine(source.get()); ++i) line[i] = BYTE((i * 7 + y * 13 + (i * y) % 29) & 255);
    }
    settings.doImageResize = 1;
    settings.imageWidth = c.width;
    settings.imageHeight = c.height;
    settings.imageResizeAlgorithm = static_cast<Small>(c.algorithm);
    Bitmap expected{FreeImage_Rescale(source.get(), c.width, c.height, c.filter)};
    Bitmap out = apply(resizeStage, Bitmap{FreeImage_Clone(source.get())});
    ASSERT_TRUE(out);
    ASSERT_EQ(FreeImage_GetWidth(out.get()), FreeImage_GetWidth(expected.get()));
    ASSERT_EQ(FreeImage_GetHeight(out.get()), FreeImage_GetHeight(expected.get()));
    ASSERT_EQ(FreeImage_GetBPP(out.get()), FreeImage_GetBPP(expected.get()));
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(out.get()), 3779u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(out.get()), 2835u);
    int differing = 0;
    for (unsigned y = 0; y < FreeImage_GetHeight(out.get()); ++y)
      differing += std::memcmp(FreeImage_GetScanLine(out.get(), y), FreeImage_GetScanLine(expected.get(), y),
                               FreeImage_GetLine(out.get())) != 0;
    EXPECT_EQ(differing, 0) << c.width << "x" << c.height << " filter " << c.filter;
  }
}

// ---- flips -------------------------------------------------------------

struct FlipCase {
  const char* name;
  int horizontal, vertical;
  const char* marker;
};

class FlipTest : public StageTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(FlipTest, MovesMarkerInPlace) {
  const FlipCase& c = GetParam();
  settings.doImageFlipHorizontal = static_cast<Flag>(c.horizontal);
  settings.doImageFlipVertical = static_cast<Flag>(c.vertical);
  for (int bpp : {1, 8, 24, 32}) {
    Bitmap picture = bpp <= 8 ? makePalettePicture(40, 30, bpp) : makePicture(40, 30, bpp);
    bool same = false;
    Bitmap out = applyKeeping(flipStage, std::move(picture), same);
    ASSERT_TRUE(out) << bpp;
    EXPECT_TRUE(same) << bpp;
    EXPECT_EQ(FreeImage_GetBPP(out.get()), static_cast<unsigned>(bpp));
    EXPECT_EQ(markerCorner(out.get()), c.marker) << bpp;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Directions, FlipTest, ::testing::Values(
  FlipCase{"none",       0, 0, "top-left"},
  FlipCase{"horizontal", 1, 0, "top-right"},
  FlipCase{"vertical",   0, 1, "bottom-left"},
  FlipCase{"both",       1, 1, "bottom-right"}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- colour adjustment ---------------------------------------------------

class AdjustTest : public StageTest {
 protected:
  void SetUp() override {
    settings.doImageColorCorrection = 1;
    settings.imageGamma = 1.0f;
  }
};

TEST_F(AdjustTest, InvertGivesComplement) {
  settings.imageInvert = 1;
  for (int bpp : {24, 32}) {
    Bitmap out = apply(adjustStage, makePicture(8, 8, bpp, RGBQUAD{60, 200, 10, 0}, false));
    ASSERT_TRUE(out);
    RGBQUAD c = colourAt(out.get(), 3, 3);
    EXPECT_EQ(c.rgbRed, 245) << bpp;
    EXPECT_EQ(c.rgbGreen, 55) << bpp;
    EXPECT_EQ(c.rgbBlue, 195) << bpp;
  }
}

struct ToneCase {
  const char* name;
  int brightness, contrast;
  float gamma;
  BYTE level;      // grey level of the picture
  int direction;   // sign of the change of the mean
};

class ToneTest : public AdjustTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ToneTest, MovesMeanTheRightWay) {
  const ToneCase& c = GetParam();
  settings.imageBrightness = c.brightness;
  settings.imageContrast = c.contrast;
  settings.imageGamma = c.gamma;
  RGBQUAD grey{c.level, c.level, c.level, 0};
  Bitmap out = apply(adjustStage, makePicture(16, 16, 24, grey, false));
  ASSERT_TRUE(out);
  double change = meanLevel(out.get()) - c.level;
  if (c.direction == 0) {
    EXPECT_EQ(change, 0);
  } else if (c.direction > 0) {
    EXPECT_GT(change, 10);
  } else {
    EXPECT_LT(change, -10);
  }
}

// Contrast pushes levels away from the middle grey, so it darkens a dark
// picture and brightens a light one.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Tones, ToneTest, ::testing::Values(
  ToneCase{"neutral",           0,   0, 1.0f,  90,  0},
  ToneCase{"brighter",         50,   0, 1.0f,  90, +1},
  ToneCase{"darker",          -50,   0, 1.0f,  90, -1},
  ToneCase{"contrastDark",      0,  60, 1.0f,  60, -1},
  ToneCase{"contrastLight",     0,  60, 1.0f, 200, +1},
  ToneCase{"lessContrastDark",  0, -60, 1.0f,  60, +1},
  ToneCase{"gammaUp",           0,   0, 2.0f,  90, +1},
  ToneCase{"gammaDown",         0,   0, 0.5f,  90, -1}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// 1- and 4-bit pictures become 24-bit with their colours; the neutral values
// change nothing else, and invert works on the converted picture.
TEST_F(AdjustTest, LowDepthBecomes24BitsWithContent) {
  for (int bpp : {1, 4}) {
    Bitmap original = makePalettePicture(40, 30, bpp);
    Bitmap expected{FreeImage_ConvertTo24Bits(original.get())};
    settings.imageInvert = 0;
    Bitmap out = apply(adjustStage, Bitmap{FreeImage_Clone(original.get())});
    ASSERT_TRUE(out) << bpp;
    EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u) << bpp;
    EXPECT_TRUE(samePixels(out.get(), expected.get())) << bpp;
    EXPECT_EQ(markerCorner(out.get()), "top-left") << bpp;

    settings.imageInvert = 1;
    out = apply(adjustStage, Bitmap{FreeImage_Clone(original.get())});
    ASSERT_TRUE(out) << bpp;
    EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u) << bpp;
    RGBQUAD marker = colourAt(out.get(), 2, 2), rest = colourAt(out.get(), 30, 20);
    EXPECT_EQ(marker.rgbRed, 0) << bpp;
    EXPECT_EQ(marker.rgbGreen, 255) << bpp;
    EXPECT_EQ(rest.rgbRed, 255 - kGrey.rgbRed) << bpp;
  }
}

// An 8-bit picture is adjusted as it is; a 16-bit one, which FreeImage would
// leave untouched, is adjusted as a 24-bit one.
TEST_F(AdjustTest, EightBitsKeepTheirDepthSixteenBitsAreAdjustedToo) {
  settings.imageInvert = 1;
  bool same = false;
  Bitmap out = applyKeeping(adjustStage, makePalettePicture(40, 30, 8), same);
  EXPECT_TRUE(same);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 8u);
  EXPECT_EQ(colourAt(out.get(), 30, 20).rgbRed, 255 - kGrey.rgbRed);

  Bitmap sixteen{FreeImage_ConvertTo16Bits555(makePicture(40, 30, 24, RGBQUAD{40, 90, 200, 0}, false).get())};
  Bitmap plain{FreeImage_ConvertTo24Bits(sixteen.get())};
  out = apply(adjustStage, std::move(sixteen));
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u);
  RGBQUAD c = colourAt(out.get(), 30, 20), before = colourAt(plain.get(), 30, 20);
  EXPECT_EQ(c.rgbRed, 255 - before.rgbRed);
  EXPECT_EQ(c.rgbGreen, 255 - before.rgbGreen);
  EXPECT_EQ(c.rgbBlue, 255 - before.rgbBlue);
}

TEST_F(StageTest, AdjustOffLeavesImageAlone) {
  settings.doImageColorCorrection = 0;
  settings.imageInvert = 1;
  bool same = false;
  Bitmap out = applyKeeping(adjustStage, makePalettePicture(20, 20, 1), same);
  EXPECT_TRUE(same);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 1u);
}

// ---- greyscale and threshold -------------------------------------------

// A picture of every hue and level: red across, green down, blue mixed.
Bitmap makeColourField(int bpp) {
  Bitmap image = makePicture(64, 64, bpp, kGrey, false);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) setColour(image.get(), x, y, RGBQUAD{BYTE((x + y) * 2), BYTE(y * 4), BYTE(x * 4), 0});
  return image;
}

void expectGrey(FIBITMAP* image) {
  ASSERT_EQ(FreeImage_GetBPP(image), 8u);
  EXPECT_EQ(FreeImage_GetColorType(image), FIC_MINISBLACK);
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 64; x += 7) {
      RGBQUAD c = colourAt(image, x, y);
      EXPECT_EQ(c.rgbRed, c.rgbGreen);
      EXPECT_EQ(c.rgbGreen, c.rgbBlue);
    }
}

TEST_F(StageTest, GreyscaleGivesEqualChannels) {
  settings.doImageGreyscale = 1;
  for (int bpp : {24, 32}) {
    Bitmap out = apply(greyscaleStage, makeColourField(bpp));
    ASSERT_TRUE(out);
    expectGrey(out.get());
    // Darker and lighter parts stay apart.
    EXPECT_LT(colourAt(out.get(), 0, 0).rgbRed + 100, colourAt(out.get(), 63, 63).rgbRed);
  }
  Bitmap out = apply(greyscaleStage, makePalettePicture(64, 64, 4));
  ASSERT_TRUE(out);
  expectGrey(out.get());
}

TEST_F(StageTest, GreyscaleOffLeavesImageAlone) {
  bool same = false;
  Bitmap out = applyKeeping(greyscaleStage, makeColourField(24), same);
  EXPECT_TRUE(same);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u);
}

// Level of each pixel as FreeImage's threshold sees it, then the 1-bit result.
void expectThreshold(FIBITMAP* out, FIBITMAP* grey, int level) {
  ASSERT_EQ(FreeImage_GetBPP(out), 1u);
  int width = static_cast<int>(FreeImage_GetWidth(out)), height = static_cast<int>(FreeImage_GetHeight(out));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      RGBQUAD c = colourAt(out, x, y);
      ASSERT_TRUE(c.rgbRed == c.rgbGreen && c.rgbGreen == c.rgbBlue && (c.rgbRed == 0 || c.rgbRed == 255));
      int source = colourAt(grey, x, y).rgbRed;
      ASSERT_EQ(c.rgbRed == 255, source >= level) << x << "," << y << " level " << source;
    }
}

struct ThresholdCase {
  const char* name;
  int setting;
  int effective;  // the level the pixels are compared with
};

class ThresholdTest : public StageTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, GivesOnlyBlackAndWhite) {
  const ThresholdCase& c = GetParam();
  settings.doImageThreshold = 1;
  settings.imageThreshold = c.setting;
  Bitmap source = makeColourField(24);
  Bitmap grey{FreeImage_ConvertToGreyscale(source.get())};
  Bitmap out = apply(thresholdStage, std::move(source));
  ASSERT_TRUE(out);
  expectThreshold(out.get(), grey.get(), c.effective);
}

// Levels outside a byte are held at its ends: 300 is not 300 - 256 = 44.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Levels, ThresholdTest, ::testing::Values(
  ThresholdCase{"middle",   128, 128},
  ThresholdCase{"low",       40,  40},
  ThresholdCase{"zero",       0,   0},
  ThresholdCase{"above",    300, 255},
  ThresholdCase{"negative", -20,   0}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(StageTest, ThresholdOffLeavesImageAlone) {
  settings.imageThreshold = 128;
  bool same = false;
  Bitmap out = applyKeeping(thresholdStage, makeColourField(32), same);
  EXPECT_TRUE(same);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 32u);
}

// The tonal stages run in pipeline order: the threshold sees the grey picture
// the greyscale stage made from the adjusted one.
TEST_F(StageTest, AdjustThenGreyscaleThenThreshold) {
  settings.doImageColorCorrection = 1;
  settings.imageGamma = 1.0f;
  settings.imageInvert = 1;
  settings.doImageGreyscale = 1;
  settings.doImageThreshold = 1;
  settings.imageThreshold = 100;
  Bitmap source = makeColourField(24);
  Bitmap inverted{FreeImage_Clone(source.get())};
  FreeImage_Invert(inverted.get());
  Bitmap grey{FreeImage_ConvertToGreyscale(inverted.get())};

  Bitmap image = apply(adjustStage, std::move(source));
  image = apply(greyscaleStage, std::move(image));
  ASSERT_TRUE(image);
  expectGrey(image.get());
  EXPECT_TRUE(samePixels(image.get(), grey.get()));
  image = apply(thresholdStage, std::move(image));
  ASSERT_TRUE(image);
  expectThreshold(image.get(), grey.get(), 100);
}

// ---- failures ------------------------------------------------------------

// A stage given no image hands on none, whatever it is switched to do.
TEST_F(StageTest, NoImageInGivesNoImageOut) {
  settings.doImageRotation = settings.doImageResize = settings.doImageFlipHorizontal = 1;
  settings.doImageColorCorrection = settings.doImageGreyscale = settings.doImageThreshold = 1;
  settings.imageRotation = 90;
  settings.imageWidth = settings.imageHeight = 10;
  settings.imageGamma = 1.0f;
  for (Stage stage : {rotateStage, resizeStage, flipStage, adjustStage, greyscaleStage, thresholdStage})
    EXPECT_EQ(stage(nullptr, context), nullptr);
}

// A picture FreeImage cannot give 24 bits (floating point) fails the stage.
TEST_F(StageTest, UnconvertibleImageFailsTheStage) {
  settings.doImageRotation = 1;
  settings.imageRotation = 90;
  Bitmap floats{FreeImage_AllocateT(FIT_RGBAF, 8, 8)};
  EXPECT_EQ(rotateStage(std::move(floats), context), nullptr);
}

// ---- the stages' own kernels against the library calls they replace -----

namespace kernels {

// A busy picture: every filter tap and every turn of it shows.
Bitmap busyPicture(int width, int height, int bpp) {
  Bitmap image{FreeImage_Allocate(width, height, bpp)};
  FreeImage_SetDotsPerMeterX(image.get(), 3779);
  FreeImage_SetDotsPerMeterY(image.get(), 2835);
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(image.get(), y);
    for (unsigned i = 0; i < FreeImage_GetLine(image.get()); ++i) line[i] = BYTE((i * 7 + y * 13 + (i * y) % 29) & 255);
  }
  return image;
}

struct KernelSize {
  int width, height, bpp;
};

// Odd, one row, one column, and above the size from which bands are used.
constexpr KernelSize kKernelSizes[] = {{37, 23, 24}, {61, 1, 24}, {1, 45, 32}, {2, 2, 24}, {1100, 1001, 24}};

// The threads the kernels run on here, as many as the run's would be.
BandPool& kernelPool() {
  static BandPool pool;
  return pool;
}

// Within a level: floats and windows of coefficients, not FreeImage's plane of doubles.
TEST(StageKernels, SmoothTurnIsTheLibrarysTurn) {
  for (const KernelSize& size : kKernelSizes)
    for (int angle : {30, 90, 147, 180, 271}) {
      Bitmap source = busyPicture(size.width, size.height, size.bpp);
      Bitmap expected{FreeImage_RotateEx(source.get(), angle, 0, 0, size.width / 2.0, size.height / 2.0, FALSE)};
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " at " + std::to_string(angle));
      test::expectSameBitmap(expected.get(), smoothTurn(kernelPool(), source.get(), angle).get(), 1);
    }
}

TEST(StageKernels, ShearTurnIsTheLibrarysRotate) {
  const RGBQUAD background{30, 200, 90, 0};
  for (const KernelSize& size : kKernelSizes)
    for (int angle : {1, 30, 45, 46, 100, 135, 200, 290, 315, 359}) {
      Bitmap source = busyPicture(size.width, size.height, size.bpp);
      Bitmap expected{FreeImage_Rotate(source.get(), angle, &background)};
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " at " + std::to_string(angle));
      test::expectSameBitmap(expected.get(), shearTurn(kernelPool(), source.get(), angle, background).get());
    }
}

// What `make()` gives at 1, 3 and 8 threads: `expected`, FreeImage's own, to
// the byte each time (the fast sums in single precision hand the samples near
// a step between two levels to a double sum).
template <typename Make>
void expectLibrarysAtAnyThreads(FIBITMAP* expected, const Make& make) {
  for (unsigned threads : {1u, 3u, 8u}) {
    BandPool pool(threads);
    SCOPED_TRACE(std::to_string(threads) + " threads");
    test::expectSameBitmap(expected, make(pool).get());
  }
}

const FREE_IMAGE_FILTER kFilters[] = {FILTER_BOX,     FILTER_BILINEAR,   FILTER_BSPLINE,
                                      FILTER_BICUBIC, FILTER_CATMULLROM, FILTER_LANCZOS3};

// (0.02 makes a pass down too tall for the ring of levels: it reads bytes.)
TEST(StageKernels, ResampleIsTheLibrarysRescale) {
  for (const KernelSize& size : kKernelSizes)
    for (FREE_IMAGE_FILTER filter : kFilters)
      for (double scale : {0.37, 0.5, 1.71, 0.02}) {
        Bitmap source = busyPicture(size.width, size.height, size.bpp);
        const int width = std::max(1, int(size.width * scale)), height = std::max(1, int(size.height * scale));
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " filter " +
                     std::to_string(filter) + " scale " + std::to_string(scale));
        if (width != size.width) {
          Bitmap expected{FreeImage_Rescale(source.get(), width, size.height, filter)};
          expectLibrarysAtAnyThreads(expected.get(), [&](BandPool& pool) {
            return resampleAxis(pool, source.get(), Axis::Horizontal, width, filter);
          });
        }
        if (height != size.height) {
          Bitmap expected{FreeImage_Rescale(source.get(), size.width, height, filter)};
          expectLibrarysAtAnyThreads(expected.get(), [&](BandPool& pool) {
            return resampleAxis(pool, source.get(), Axis::Vertical, height, filter);
          });
        }
      }
}

TEST(StageKernels, OnePassResampleIsTheLibrarysRescale) {
  const std::pair<double, double> scales[] = {{0.5, 0.5},   {0.37, 1.71}, {1.71, 0.37}, {1.36, 1.17},
                                              {1.0, 0.5},   {0.5, 0.02},  {1.71, 0.02}};
  for (const KernelSize& size : kKernelSizes)
    for (FREE_IMAGE_FILTER filter : kFilters)
      for (auto [across, down] : scales) {
        Bitmap source = busyPicture(size.width, size.height, size.bpp);
        const int width = std::max(1, int(size.width * across)), height = std::max(1, int(size.height * down));
        if (width == size.width || height == size.height) continue;
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " filter " +
                     std::to_string(filter) + " to " + std::to_string(width) + "x" + std::to_string(height));
        Bitmap expected{FreeImage_Rescale(source.get(), width, height, filter)};
        expectLibrarysAtAnyThreads(expected.get(),
                                   [&](BandPool& pool) { return resample(pool, source.get(), width, height, filter); });
      }
}

// The 24-bit picture FreeImage gives for `converted` of `source`.
Bitmap at24Bits(FIBITMAP* converted) {
  Bitmap owned{converted};
  return Bitmap{FreeImage_ConvertTo24Bits(owned.get())};
}

TEST(StageKernels, GreysAndThresholdsAreTheLibrarys) {
  for (const KernelSize& size : kKernelSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Bitmap source = busyPicture(size.width, size.height, size.bpp);
    Bitmap grey{FreeImage_ConvertToGreyscale(source.get())};
    test::expectSameBitmap(grey.get(), greyPicture(kernelPool(), source.get()).get());
    test::expectSameBitmap(Bitmap{FreeImage_ConvertTo8Bits(source.get())}.get(), greyPicture(kernelPool(), source.get()).get());
    for (int level : {0, 128, 255}) {
      Bitmap expected = at24Bits(FreeImage_Threshold(grey.get(), static_cast<BYTE>(level)));
      test::expectSameBitmap(expected.get(), levelsFromGrey(kernelPool(), grey.get(), level).get());
    }
    if (size.bpp != 24) continue;
    Bitmap greys{FreeImage_Clone(source.get())};
    ASSERT_TRUE(greyInPlace(kernelPool(), greys.get()));
    test::expectSameBitmap(at24Bits(FreeImage_ConvertToGreyscale(source.get())).get(), greys.get());
    Bitmap levels{FreeImage_Clone(source.get())};
    ASSERT_TRUE(greyInPlace(kernelPool(), levels.get(), 97));
    test::expectSameBitmap(at24Bits(FreeImage_Threshold(source.get(), 97)).get(), levels.get());
  }
}

TEST(StageKernels, AdjustAndMirrorAreTheLibrarys) {
  ConversionSettings settings;
  settings.doImageColorCorrection = 1;
  settings.imageBrightness = 12;
  settings.imageContrast = -35;
  settings.imageGamma = 1.7;
  settings.imageInvert = 1;
  settings.doImageFlipHorizontal = 1;
  RunPlan plan;
  FileJob job;
  tarvex::Run run;
  StageContext context{settings, plan, job, 0, 0, run};
  for (const KernelSize& size : kKernelSizes)
    for (int bpp : {8, 24, 32}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + "x" + std::to_string(bpp));
      Bitmap source = busyPicture(size.width, size.height, bpp);
      Bitmap adjusted{FreeImage_Clone(source.get())};
      FreeImage_AdjustColors(adjusted.get(), 12, -35, 1.7, TRUE);
      test::expectSameBitmap(adjusted.get(), adjustStage(Bitmap{FreeImage_Clone(source.get())}, context).get());
      Bitmap mirrored{FreeImage_Clone(source.get())};
      FreeImage_FlipHorizontal(mirrored.get());
      test::expectSameBitmap(mirrored.get(), flipStage(Bitmap{FreeImage_Clone(source.get())}, context).get());
    }
}

}  // namespace kernels

}  // namespace
}  // namespace tarvex
