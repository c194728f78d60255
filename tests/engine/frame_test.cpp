// The frame stage: four mitred borders laid over the picture's edges.
#include "engine/stages/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/stages/stages.h"
#include "engine/test_images.h"
#include "engine/run/run.h"
#include "support/pixels.h"

namespace tarvex {
namespace {

using test::ImagePtr;

using test::Rgb;

constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

Rgb colourAt(FIBITMAP* dib, int x, int y) { return test::rgbAt(dib, x, y); }

FIBITMAP* greyPicture(int width, int height) {
  return test::makeColourImage(24, {128, 128, 128, 0}, width, height);
}

// Four borders of different colours: red top, green right, blue bottom, yellow left.
ConversionSettings frameSettings(int left, int right, int top, int bottom, int opacity = 255) {
  ConversionSettings s;
  s.doFrame = 1;
  s.solidLeft = left, s.solidRight = right, s.solidTop = top, s.solidBottom = bottom;
  s.solidTopColor = "FF0000", s.solidRightColor = "00FF00", s.solidBottomColor = "0000FF";
  s.solidLeftColor = "FFFF00";
  s.solidOpacity = opacity;
  return s;
}

ImagePtr runFrame(FIBITMAP* picture, const ConversionSettings& s) {
  const RunPlan plan;
  FileJob job;
  tarvex::Run run;
  StageContext context{s, plan, job, static_cast<int>(FreeImage_GetWidth(picture)),
                       static_cast<int>(FreeImage_GetHeight(picture)), run};
  return frameStage(ImagePtr(picture), context);
}

struct Probe {
  const char* where;
  int x, y;
  Rgb colour;
};

TEST(FrameStage, DrawsFourMitredBordersOverTheEdges) {
  ImagePtr out = runFrame(greyPicture(200, 100), frameSettings(10, 10, 10, 10));
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetWidth(out.get()), 200u);
  EXPECT_EQ(FreeImage_GetHeight(out.get()), 100u);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u);
  // clang-format off
  const Probe probes[] = {
    {"top band",            100, 5,   kRed},
    {"right band",          195, 50,  kGreen},
    {"bottom band",         100, 95,  kBlue},
    {"left band",           5,   50,  kYellow},
    {"top-left, upper",     7,   2,   kRed},
    {"top-left, lower",     2,   7,   kYellow},
    {"top-right, upper",    192, 2,   kRed},
    {"top-right, lower",    197, 7,   kGreen},
    {"bottom-right, upper", 197, 92,  kGreen},
    {"bottom-right, lower", 192, 97,  kBlue},
    {"bottom-left, upper",  2,   92,  kYellow},
    {"bottom-left, lower",  7,   97,  kBlue},
  };
  // clang-format on
  for (const Probe& p : probes) EXPECT_EQ(colourAt(out.get(), p.x, p.y), p.colour) << p.where;
  // On the diagonal the two colours meet.
  const Rgb joint = colourAt(out.get(), 0, 0);
  EXPECT_EQ(joint.red, 255);
  EXPECT_GT(joint.green, 0);
  EXPECT_LT(joint.green, 255);
  for (int y = 10; y < 90; ++y)
    for (int x = 10; x < 190; ++x) ASSERT_EQ(colourAt(out.get(), x, y), kGrey) << x << "," << y;
}

TEST(FrameStage, OpacityBlendsTheFrameOverThePicture) {
  ImagePtr out = runFrame(greyPicture(200, 100), frameSettings(10, 10, 10, 10, 128));
  ASSERT_TRUE(out);
  const Rgb top = colourAt(out.get(), 100, 5);
  EXPECT_NEAR(top.red, (255 * 128 + 128 * 127) / 255, 2);
  EXPECT_NEAR(top.green, 128 * 127 / 255, 2);
  EXPECT_EQ(colourAt(out.get(), 100, 50), kGrey);
  ImagePtr invisible = runFrame(greyPicture(40, 30), frameSettings(10, 10, 10, 10, 0));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(colourAt(invisible.get(), x, y), kGrey);
}

TEST(FrameStage, OnlyTheLeftWidthDrawsOnlyTheLeftBand) {
  ImagePtr out = runFrame(greyPicture(200, 100), frameSettings(10, 0, 0, 0));
  ASSERT_TRUE(out);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(colourAt(out.get(), x, y), x < 10 ? kYellow : kGrey) << x << "," << y;
}

TEST(FrameStage, LeavesEveryFramedPicture24BitAndOnlyModeOneDraws) {
  ImagePtr framed = runFrame(test::makePaletteImage(8, test::Palette::Greys, 30, 20), frameSettings(3, 3, 3, 3));
  ASSERT_TRUE(framed);
  EXPECT_EQ(FreeImage_GetBPP(framed.get()), 24u);
  EXPECT_EQ(colourAt(framed.get(), 15, 1), kRed);

  ConversionSettings other = frameSettings(3, 3, 3, 3);
  other.doFrame = 2;
  ImagePtr plain = runFrame(test::makePaletteImage(8, test::Palette::Greys, 30, 20), other);
  ASSERT_TRUE(plain);
  EXPECT_EQ(FreeImage_GetBPP(plain.get()), 24u);
  EXPECT_NE(colourAt(plain.get(), 15, 1), kRed);

  ConversionSettings none = frameSettings(3, 3, 3, 3);
  none.doFrame = 0;
  FIBITMAP* palette = test::makePaletteImage(8, test::Palette::Greys, 30, 20);
  ImagePtr same = runFrame(palette, none);
  EXPECT_EQ(same.get(), palette);
  EXPECT_EQ(FreeImage_GetBPP(same.get()), 8u);
}

TEST(FrameStage, ColourTextsThatAreNotSixDigitsGiveBlack) {
  ConversionSettings s = frameSettings(0, 0, 4, 0);
  s.solidTopColor = "F00";
  ImagePtr out = runFrame(greyPicture(20, 20), s);
  EXPECT_EQ(colourAt(out.get(), 10, 1), (Rgb{0, 0, 0}));
}

TEST(FrameStage, BordersWiderThanThePictureAreClippedNotRefused) {
  ImagePtr out = runFrame(greyPicture(40, 30), frameSettings(300, 0, 0, 0));
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetWidth(out.get()), 40u);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(colourAt(out.get(), x, y), kYellow);
  // Absurd and negative widths must not break the stage either.
  EXPECT_TRUE(runFrame(greyPicture(40, 30), frameSettings(-5, 2147483647, -2147483647 - 1, 7)));
}

// The frame is drawn and composited tile by tile; the tiles must not show
// (the rasteriser clips each tile on its own, so a pixel on a diagonal may move
// by one of its 15 coverage steps; the bands themselves are cut where the
// edges are straight, so a picture below the tile side is drawn exactly).
TEST(FrameStage, TilingDoesNotShow) {
  struct Case {
    const char* name;
    ConversionSettings settings;
  };
  const Case cases[] = {
      {"bands", frameSettings(5, 9, 3, 11, 200)},
      {"wide borders", frameSettings(40, 30, 20, 25, 255)},  // overlap: the whole picture is drawn
  };
  for (const Case& c : cases) {
    ImagePtr whole(greyPicture(53, 37)), tiled(greyPicture(53, 37));
    BandPool pool(3);
    ASSERT_EQ(drawSolidFrame(pool, whole.get(), c.settings, 1 << 20), FrameResult::Drawn);
    ASSERT_EQ(drawSolidFrame(pool, tiled.get(), c.settings, 7), FrameResult::Drawn);
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 53; ++x) {
        const Rgb a = colourAt(whole.get(), x, y), b = colourAt(tiled.get(), x, y);
        ASSERT_LE(std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)}), 17)
            << c.name << " at " << x << "," << y << ": " << a << " " << b;
      }
  }
}

}  // namespace
}  // namespace tarvex
