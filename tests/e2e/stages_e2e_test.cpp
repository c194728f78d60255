// The image stages through the built binary: a bitmap with a red marker in its
// top-left corner goes in, the JPEG that comes out is decoded and looked at.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/jpeg_info.h"
#include "support/pixels.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::BmpSpec;

using test::Bitmap;
using test::colourAt;
using test::meanLevel;

constexpr std::uint32_t kRed = 0xFFFF0000, kGrey = 0xFF808080;
constexpr int kMarkerSize = 24;  // big enough to survive JPEG and a 50% resize

bool inMarker(int x, int y) { return x < kMarkerSize && y < kMarkerSize; }

// A 24-bit grey picture with the red marker.
BmpSpec markedPicture(int width, int height) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.pixel = [](int x, int y) { return inMarker(x, y) ? kRed : kGrey; };
  return spec;
}

bool near(RGBQUAD c, std::uint32_t rgb, int tolerance = 24) {
  return std::abs(c.rgbRed - int(rgb >> 16 & 0xFF)) <= tolerance &&
         std::abs(c.rgbGreen - int(rgb >> 8 & 0xFF)) <= tolerance && std::abs(c.rgbBlue - int(rgb & 0xFF)) <= tolerance;
}

bool isRedMarker(RGBQUAD c) { return near(c, kRed, 40); }
std::string markerCorner(FIBITMAP* image) { return test::markerCorner(image, 5, isRedMarker); }

class StagesEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FreeImage_Initialise(); }

  // Converts `spec` (written as in.bmp) with `args`; the decoded JPEG, or none.
  Bitmap convert(const BmpSpec& spec, std::vector<std::string> args) {
    test::writeBmp(dir / "in.bmp", spec);
    return convertFile(std::move(args));
  }
  Bitmap convertFile(std::vector<std::string> args) {
    args.insert(args.begin(), {"-q", "-i", (dir / "in.bmp").string()});
    result = test::runProgram(args, home);
    EXPECT_EQ(result.status, 0) << result.out;
    jpeg = test::readJpegInfo(test::readFile(dir / "in.jpg"));
    return Bitmap{FreeImage_Load(FIF_JPEG, (dir / "in.jpg").c_str(), 0)};
  }

  test::TempDir home;
  test::TempDir dir;
  test::RunResult result;
  test::JpegInfo jpeg;
};

// ---- geometry ------------------------------------------------------------

struct GeometryCase {
  const char* name;
  std::vector<std::string> args;
  int width, height;      // picture
  int outWidth, outHeight;
  const char* marker;     // where the marker ends up; "" = not checked
};

class GeometryTest : public StagesEndToEnd, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, SizeAndMarker) {
  const GeometryCase& c = GetParam();
  Bitmap out = convert(markedPicture(c.width, c.height), c.args);
  ASSERT_TRUE(out) << result.out;
  EXPECT_EQ(FreeImage_GetWidth(out.get()), static_cast<unsigned>(c.outWidth));
  EXPECT_EQ(FreeImage_GetHeight(out.get()), static_cast<unsigned>(c.outHeight));
  if (*c.marker) {
    EXPECT_EQ(markerCorner(out.get()), c.marker);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Stages, GeometryTest, ::testing::Values(
  GeometryCase{"rotate90",        {"--rotation=90"},                              640,  480,  480, 640, "bottom-left"},
  GeometryCase{"rotate270",       {"--rotation=270"},                             640,  480,  480, 640, "top-right"},
  GeometryCase{"rotate180",       {"--rotation=180"},                             640,  480,  640, 480, "bottom-right"},
  GeometryCase{"advanced45",      {"--rotation=45", "--rotation-type=ADVANCED"},  640,  480,  640, 480, ""},
  GeometryCase{"rotate0",         {"--rotation=0"},                               640,  480,  640, 480, "top-left"},
  GeometryCase{"rotate360",       {"--rotation=360"},                             640,  480,  640, 480, "top-left"},
  GeometryCase{"rotateNegative",  {"--rotation=-90"},                             640,  480,  640, 480, "top-left"},
  GeometryCase{"keepLandscape",   {"--width=800", "--height=800", "--keep-aspect-ratio"}, 1600, 1200, 800, 600, "top-left"},
  GeometryCase{"keepPortrait",    {"--width=800", "--height=800", "--keep-aspect-ratio"}, 1200, 1600, 600, 800, "top-left"},
  GeometryCase{"halfPercent",     {"--width=50", "--width-unit=PERCENT", "--height=50", "--height-unit=PERCENT"},
                                                                                  1001,  501,  500, 250, "top-left"},
  GeometryCase{"largeOnlySmaller", {"--width=800", "--height=600", "--resize-type=LARGEIMAGES"}, 640, 480, 640, 480, "top-left"},
  GeometryCase{"largeOnlyTaller",  {"--width=800", "--height=600", "--resize-type=LARGEIMAGES"}, 640, 700, 800, 600, "top-left"},
  GeometryCase{"negativeHeight",  {"--width=800", "--height=-5"},                 640,  480,  640, 480, "top-left"},
  GeometryCase{"rotateThenResize", {"--rotation=90", "--width=240", "--height=320"}, 640, 480, 240, 320, "bottom-left"},
  GeometryCase{"flipHorizontal",  {"--flip-horizontal"},                          200,  100,  200, 100, "top-right"},
  GeometryCase{"flipVertical",    {"--flip-vertical"},                            200,  100,  200, 100, "bottom-left"},
  GeometryCase{"flipBoth",        {"--flip-horizontal", "--flip-vertical"},       200,  100,  200, 100, "bottom-right"}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(StagesEndToEnd, SimpleRotationGrowsCanvasWithBackgroundCorners) {
  Bitmap out = convert(markedPicture(640, 480), {"--rotation=45", "--rotation-back-color=00C000"});
  ASSERT_TRUE(out) << result.out;
  int width = static_cast<int>(FreeImage_GetWidth(out.get())), height = static_cast<int>(FreeImage_GetHeight(out.get()));
  EXPECT_NEAR(width, 792, 2);
  EXPECT_NEAR(height, 792, 2);
  for (auto [x, y] : {std::pair{2, 2}, {width - 3, 2}, {2, height - 3}, {width - 3, height - 3}})
    EXPECT_TRUE(near(colourAt(out.get(), x, y), 0x00C000)) << x << "," << y;
  EXPECT_TRUE(near(colourAt(out.get(), width / 2, height / 2), kGrey));
}

// The console refuses a zero target before anything is converted.
TEST_F(StagesEndToEnd, ZeroWidthIsRefused) {
  test::writeBmp(dir / "in.bmp", markedPicture(64, 48));
  result = test::runProgram({"-i", (dir / "in.bmp").string(), "--width=0", "--height=10"}, home);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("Error: Invalid width value"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(dir / "in.jpg"));
}

// ---- tones ---------------------------------------------------------------

// Also for a 16-bit picture, which the adjustment turns into a 24-bit one.
TEST_F(StagesEndToEnd, InvertGivesTheComplement) {
  for (int bits : {24, 16}) {
    BmpSpec spec = markedPicture(64, 48);
    spec.bitCount = bits;
    spec.pixel = [](int, int) { return 0xFFFF0084u; };  // 255, 0, 132
    Bitmap out = convert(spec, {"--invert"});
    ASSERT_TRUE(out) << result.out;
    EXPECT_TRUE(near(colourAt(out.get(), 30, 20), 0x00FF7B, 8)) << bits;
  }
}

struct ToneCase {
  const char* name;
  std::vector<std::string> args;
  std::uint32_t colour;
  int direction;  // sign of the change of the mean level
};

class ToneTest : public StagesEndToEnd, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ToneTest, MovesMeanTheRightWay) {
  const ToneCase& c = GetParam();
  BmpSpec spec = markedPicture(64, 48);
  spec.pixel = [&c](int, int) { return c.colour; };
  Bitmap out = convert(spec, c.args);
  ASSERT_TRUE(out) << result.out;
  double before = ((c.colour >> 16 & 0xFF) + (c.colour >> 8 & 0xFF) + (c.colour & 0xFF)) / 3.0;
  double change = meanLevel(out.get()) - before;
  if (c.direction > 0) {
    EXPECT_GT(change, 15);
  } else {
    EXPECT_LT(change, -15);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Stages, ToneTest, ::testing::Values(
  ToneCase{"brighter",      {"--brightness=40"},  0xFF505050, +1},
  ToneCase{"darker",        {"--brightness=-40"}, 0xFF909090, -1},
  ToneCase{"contrastDark",  {"--contrast=60"},    0xFF404040, -1},
  ToneCase{"contrastLight", {"--contrast=60"},    0xFFC0C0C0, +1},
  ToneCase{"gamma",         {"--gamma=2.0"},      0xFF505050, +1}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A 1-bit picture is adjusted as a 24-bit one and keeps its two colours.
TEST_F(StagesEndToEnd, OneBitInputWithCorrectionKeepsItsContent) {
  BmpSpec spec;
  spec.width = 96;
  spec.height = 64;
  spec.bitCount = 1;
  spec.pixel = [](int x, int y) { return inMarker(x, y) ? 1u : 0u; };
  Bitmap out = convert(spec, {"--brightness=0"});
  ASSERT_TRUE(out) << result.out;
  EXPECT_EQ(jpeg.components, 3);
  EXPECT_TRUE(near(colourAt(out.get(), 6, 6), test::bmpPaletteColour(1), 12));
  EXPECT_TRUE(near(colourAt(out.get(), 60, 40), test::bmpPaletteColour(0), 12));
}

// Left half blue (dark once grey), right half yellow (light once grey).
BmpSpec blueYellow() {
  BmpSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.pixel = [](int x, int) { return x < 32 ? 0xFF0000FFu : 0xFFFFFF00u; };
  return spec;
}

TEST_F(StagesEndToEnd, GreyscaleGivesEqualChannels) {
  Bitmap out = convert(blueYellow(), {"--greyscale"});
  ASSERT_TRUE(out) << result.out;
  for (int x : {8, 56}) {
    RGBQUAD c = colourAt(out.get(), x, 20);
    EXPECT_NEAR(c.rgbRed, c.rgbGreen, 3) << x;
    EXPECT_NEAR(c.rgbGreen, c.rgbBlue, 3) << x;
  }
  EXPECT_LT(colourAt(out.get(), 8, 20).rgbRed + 120, colourAt(out.get(), 56, 20).rgbRed);
}

// Only black and white come out (JPEG noise aside), from the grey picture,
// and the colour input keeps a colour JPEG.
TEST_F(StagesEndToEnd, GreyscaleThenThresholdGivesBlackAndWhite) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--threshold=128"},
                                        std::vector<std::string>{"--greyscale", "--threshold=128"}}) {
    Bitmap out = convert(blueYellow(), args);
    ASSERT_TRUE(out) << result.out;
    EXPECT_EQ(jpeg.components, 3);
    for (int y = 0; y < 48; y += 5)
      for (int x = 0; x < 64; x += 3) {
        RGBQUAD c = colourAt(out.get(), x, y);
        bool dark = c.rgbRed < 40 && c.rgbGreen < 40 && c.rgbBlue < 40;
        bool light = c.rgbRed > 215 && c.rgbGreen > 215 && c.rgbBlue > 215;
        ASSERT_TRUE(dark || light) << x << "," << y;
      }
    EXPECT_TRUE(near(colourAt(out.get(), 8, 20), 0x000000, 10));
    EXPECT_TRUE(near(colourAt(out.get(), 56, 20), 0xFFFFFF, 10));
  }
}

// The automatic depth after a threshold follows the loaded file: a 24-bit
// input gives a colour JPEG (above), a grey 8-bit input a grey one.
TEST_F(StagesEndToEnd, ThresholdOfGreyInputGivesGreyJpeg) {
  Bitmap grey{FreeImage_Allocate(64, 48, 8)};
  RGBQUAD* palette = FreeImage_GetPalette(grey.get());
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  for (unsigned y = 0; y < 48; ++y)
    for (unsigned x = 0; x < 64; ++x) {
      BYTE level = x < 32 ? 60 : 200;
      FreeImage_SetPixelIndex(grey.get(), x, y, &level);
    }
  ASSERT_TRUE(FreeImage_Save(FIF_BMP, grey.get(), (dir / "in.bmp").c_str(), 0));
  Bitmap out = convertFile({"--threshold=128"});
  ASSERT_TRUE(out) << result.out;
  EXPECT_EQ(jpeg.components, 1);
  EXPECT_LT(colourAt(out.get(), 8, 20).rgbRed, 20);
  EXPECT_GT(colourAt(out.get(), 56, 20).rgbRed, 235);
}

}  // namespace
}  // namespace tarvex
