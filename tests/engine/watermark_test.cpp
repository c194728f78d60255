// The watermark stage: block geometry, placement, crop, rotation, both text
// renderings and picture watermarks, checked on the composited pixels.
#include "engine/stages/watermark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/drawing/draw_module.h"
#include "engine/run/naming.h"
#include "engine/run/run_plan.h"
#include "engine/size_bounds.h"
#include "engine/stages/stages.h"
#include "engine/test_images.h"
#include "engine/run/run.h"
#include "support/program.h"
#include "support/jpeg_info.h"
#include "support/pixels.h"

namespace tarvex {
namespace {

using test::ImagePtr;

using test::Rgb;

constexpr Rgb kGrey{128, 128, 128}, kRed{255, 0, 0}, kBlue{0, 0, 255};

Rgb colourAt(FIBITMAP* dib, int x, int y) { return test::rgbAt(dib, x, y); }

int alphaAt(FIBITMAP* dib, int x, int y) {
  return FreeImage_GetScanLine(dib, static_cast<int>(FreeImage_GetHeight(dib)) - 1 - y)[4 * x + FI_RGBA_ALPHA];
}

FIBITMAP* greyPicture(int width, int height) {
  return test::makeColourImage(24, {128, 128, 128, 0}, width, height);
}

// The box of pixels that differ from the grey ground; empty (right < left) when none do.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
Box changedBox(FIBITMAP* dib) {
  Box box;
  for (int y = 0; y < static_cast<int>(FreeImage_GetHeight(dib)); ++y)
    for (int x = 0; x < static_cast<int>(FreeImage_GetWidth(dib)); ++x)
      if (colourAt(dib, x, y) != kGrey)
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
  return box;
}

// A picture file: `width` x `height`, the left `redColumns` columns red, the rest blue.
std::string writeMark(const test::TempDir& dir, int width, int height, int redColumns) {
  ImagePtr mark(FreeImage_Allocate(width, height, 24));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      RGBQUAD c = x < redColumns ? RGBQUAD{0, 0, 255, 0} : RGBQUAD{255, 0, 0, 0};
      FreeImage_SetPixelColor(mark.get(), x, y, &c);
    }
  const std::string path = (dir / "mark.png").string();
  EXPECT_TRUE(FreeImage_Save(FIF_PNG, mark.get(), path.c_str(), 0));
  return path;
}

ConversionSettings pictureSettings(const std::string& path, int position = 8) {
  ConversionSettings s;
  s.doWatermark = 2;
  s.image = path;
  s.imageOpacity = 255;
  s.imagePosition = static_cast<Small>(position);
  s.imageXOffset = s.imageYOffset = 10;
  return s;
}

ConversionSettings textSettings(const std::string& text) {
  ConversionSettings s;
  s.doWatermark = 1;
  s.text = text;
  s.font = "Liberation Sans";
  s.fontSize = 20;
  s.fontColor = "FF0000";
  s.textOpacity = 255;
  s.backColor = "0000FF";
  s.backOpacity = 0;
  s.textPosition = 0;
  s.textXOffset = s.textYOffset = 10;
  return s;
}

// The run and the file the watermark is drawn for.
RunPlan watermarkPlan;
FileJob watermarkJob;

// The font the run's plan holds while its files are converted.
bool createWatermarkFont(const ConversionSettings& s) {
  watermarkPlan.watermarkFont = makeWatermarkFont(s);
  return watermarkPlan.watermarkFont != nullptr;
}
void releaseWatermarkFont() { watermarkPlan.watermarkFont.reset(); }
const DrawFont* watermarkFont() { return watermarkPlan.watermarkFont.get(); }

ImagePtr runWatermark(FIBITMAP* picture, const ConversionSettings& s) {
  tarvex::Run run;
  StageContext context{s, watermarkPlan, watermarkJob, static_cast<int>(FreeImage_GetWidth(picture)),
                       static_cast<int>(FreeImage_GetHeight(picture)), run};
  return watermarkStage(ImagePtr(picture), context);
}

// The font is the run's; each text test creates it from its settings.
class TextWatermark : public testing::Test {
 protected:
  void TearDown() override { releaseWatermarkFont(); }
  ImagePtr render(const ConversionSettings& s) {
    EXPECT_TRUE(createWatermarkFont(s));
    return renderWatermark(s, watermarkPlan, watermarkJob);
  }
};

struct PositionCase {
  int position;
  std::int64_t x, y;
};

TEST(WatermarkPlacement, NinePositionsWithOffsets) {
  // A 100 x 20 block on 800 x 600 with offsets 10 / 10.
  // clang-format off
  const PositionCase cases[] = {
    {0, 10,  10},  {1, 350, 10},  {2, 690, 10},
    {3, 10,  290}, {4, 350, 290}, {5, 690, 290},
    {6, 10,  570}, {7, 350, 570}, {8, 690, 570},
    {9, 0,   0},   {-1, 0,  0},
  };
  // clang-format on
  for (const PositionCase& c : cases) {
    std::int64_t x = -1, y = -1;
    placeWatermark({0, 0, 800, 600}, c.position, 10, 10, 100, 20, &x, &y);
    EXPECT_EQ(x, c.x) << c.position;
    EXPECT_EQ(y, c.y) << c.position;
  }
  std::int64_t x = 0, y = 0;
  placeWatermark({0, 0, 801, 601}, 4, 10, 10, 100, 20, &x, &y);  // odd halves truncate
  EXPECT_EQ(x, 350);
  EXPECT_EQ(y, 290);
}

TEST(WatermarkPlacement, FrameBoundaryUsesTheInsideOfTheFrame) {
  ConversionSettings s = pictureSettings("x.png");
  s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = 20;
  s.imageBoundary = 1;
  const PlacementArea noFrame = placementArea(s, 800, 600);
  EXPECT_EQ(noFrame.width, 800);
  EXPECT_EQ(noFrame.x, 0);
  s.doFrame = 1;
  const PlacementArea area = placementArea(s, 800, 600);
  EXPECT_EQ(area.x, 20);
  EXPECT_EQ(area.y, 20);
  EXPECT_EQ(area.width, 760);
  EXPECT_EQ(area.height, 560);
  std::int64_t x = 0, y = 0;
  placeWatermark(area, 8, 10, 10, 100, 20, &x, &y);
  EXPECT_EQ(x, 670);
  EXPECT_EQ(y, 550);
  s.imageBoundary = 0;
  EXPECT_EQ(placementArea(s, 800, 600).width, 800);
  s.doWatermark = 1;  // the text group's boundary counts now
  s.textBoundary = 1;
  EXPECT_EQ(placementArea(s, 800, 600).width, 760);
}

TEST(WatermarkText, LinesSplitAtTheMarkerInAnyCase) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(watermarkLines("Hello%EOL%World"), (Lines{"Hello", "World"}));
  EXPECT_EQ(watermarkLines("a%eol%B%Eol%%eOl%c"), (Lines{"a", "B", "", "c"}));
  EXPECT_EQ(watermarkLines("no marker %eo"), (Lines{"no marker %eo"}));
}

TEST(WatermarkStage, PictureLandsAtItsPositionAndNowhereElse) {
  test::TempDir dir;
  struct Case {
    const char* name;
    bool frame;
    Box expected;
  };
  const Case cases[] = {
      {"picture area", false, {690, 570, 789, 589}},
      {"frame area", true, {670, 550, 769, 569}},
  };
  for (const Case& c : cases) {
    ConversionSettings s = pictureSettings(writeMark(dir, 100, 20, 100));
    if (c.frame) {
      s.doFrame = 1;
      s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = 20;
      s.imageBoundary = 1;
    }
    ImagePtr out = runWatermark(greyPicture(800, 600), s);
    ASSERT_TRUE(out);
    const Box box = changedBox(out.get());
    EXPECT_EQ(box.left, c.expected.left) << c.name;
    EXPECT_EQ(box.top, c.expected.top) << c.name;
    EXPECT_EQ(box.right, c.expected.right) << c.name;
    EXPECT_EQ(box.bottom, c.expected.bottom) << c.name;
    EXPECT_EQ(colourAt(out.get(), box.left, box.top), kRed) << c.name;
  }
}

TEST(WatermarkStage, WideBlockIsCroppedToTheAreaKeepingItsLeftPart) {
  test::TempDir dir;
  ConversionSettings s = pictureSettings(writeMark(dir, 1000, 20, 500), 0);
  ImagePtr out = runWatermark(greyPicture(640, 100), s);
  ASSERT_TRUE(out);
  const Box box = changedBox(out.get());
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.width(), 630);
  EXPECT_EQ(colourAt(out.get(), 10, 15), kRed);
  EXPECT_EQ(colourAt(out.get(), 509, 15), kRed);
  EXPECT_EQ(colourAt(out.get(), 510, 15), kBlue);
  EXPECT_EQ(colourAt(out.get(), 639, 15), kBlue);
}

TEST(WatermarkStage, RotationTurnsTheBlockWithTransparentCorners) {
  test::TempDir dir;
  ConversionSettings s = pictureSettings(writeMark(dir, 100, 20, 100));
  s.watermarkImageRotation = 90;
  ImagePtr turned = runWatermark(greyPicture(800, 600), s);
  const Box box = changedBox(turned.get());
  EXPECT_EQ(box.width(), 20);
  EXPECT_EQ(box.height(), 100);
  EXPECT_EQ(box.right, 789);
  EXPECT_EQ(box.bottom, 589);

  s.watermarkImageRotation = 45;
  ImagePtr tilted = runWatermark(greyPicture(800, 600), s);
  const Box diamond = changedBox(tilted.get());
  EXPECT_GT(diamond.width(), 80);
  EXPECT_GT(diamond.height(), 80);
  // The corners of the grown canvas are transparent: the picture shows there.
  EXPECT_EQ(colourAt(tilted.get(), diamond.left, diamond.top), kGrey);
  EXPECT_EQ(colourAt(tilted.get(), diamond.right, diamond.bottom), kGrey);
  EXPECT_EQ(colourAt(tilted.get(), (diamond.left + diamond.right) / 2, (diamond.top + diamond.bottom) / 2), kRed);
}

TEST(WatermarkStage, WatermarkThatDoesNotFitIsDroppedAndThePictureGoesOn) {
  test::TempDir dir;
  const std::string path = writeMark(dir, 100, 20, 100);
  struct Case {
    const char* name;
    int position, xOffset, yOffset;
    bool frame;
  };
  const Case cases[] = {
      {"negative offset", 0, -5, 10, false},
      {"left of the frame's inside", 0, -30, 10, true},
      {"crop leaves nothing", 0, 900, 10, false},
      {"below the picture", 8, 10, -600, false},
  };
  for (const Case& c : cases) {
    ConversionSettings s = pictureSettings(path, c.position);
    s.imageXOffset = c.xOffset, s.imageYOffset = c.yOffset;
    if (c.frame) {
      s.doFrame = 1;
      s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = 20;
      s.imageBoundary = 1;
    }
    ImagePtr out = runWatermark(greyPicture(800, 600), s);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(changedBox(out.get()).right, -1) << c.name;
  }
}

TEST(WatermarkStage, PictureOpacityAndGreyscale) {
  test::TempDir dir;
  ConversionSettings s = pictureSettings(writeMark(dir, 100, 20, 100));
  s.imageOpacity = 128;
  ImagePtr half = runWatermark(greyPicture(800, 600), s);
  const Rgb blended = colourAt(half.get(), 700, 580);
  EXPECT_NEAR(blended.red, (255 * 128 + 128 * 127) / 255, 2);
  EXPECT_NEAR(blended.green, 128 * 127 / 255, 2);

  s.imageOpacity = 255;
  s.imageGreyscale = 1;
  ImagePtr grey = runWatermark(greyPicture(800, 600), s);
  EXPECT_EQ(colourAt(grey.get(), 700, 580), (Rgb{76, 76, 76}));  // (77 * 255) >> 8
}

TEST(WatermarkStage, UnreadablePictureLeavesThePicture24Bit) {
  test::TempDir dir;
  test::writeFile(dir / "bad.png", "nothing");
  for (const std::string& path : {(dir / "bad.png").string(), (dir / "missing.png").string()}) {
    ImagePtr out = runWatermark(test::makePaletteImage(8, test::Palette::Greys, 30, 20), pictureSettings(path));
    ASSERT_TRUE(out);
    EXPECT_EQ(FreeImage_GetBPP(out.get()), 24u);
  }
  ConversionSettings none = pictureSettings("");
  none.doWatermark = 0;
  FIBITMAP* palette = test::makePaletteImage(8, test::Palette::Greys, 30, 20);
  ImagePtr same = runWatermark(palette, none);
  EXPECT_EQ(same.get(), palette);
}

TEST(WatermarkFont, UnknownFamiliesAndSizesCannotBeCreated) {
  ConversionSettings s = textSettings("x");
  for (const char* family : {"Arial", "Liberation Serif", "DejaVu Sans"}) {
    s.font = family;
    EXPECT_TRUE(createWatermarkFont(s)) << family;
  }
  s.fontStyle = 3;
  s.fontEffect = 2;
  EXPECT_TRUE(createWatermarkFont(s));
  s.font = "No Such Family 4711";
  EXPECT_FALSE(createWatermarkFont(s));
  EXPECT_EQ(watermarkFont(), nullptr);
  s.font = "Arial";
  s.fontSize = 0;
  EXPECT_FALSE(createWatermarkFont(s));
  releaseWatermarkFont();
}

TEST_F(TextWatermark, WithoutAFontThereIsNoWatermark) {
  releaseWatermarkFont();
  ImagePtr out = runWatermark(greyPicture(200, 100), textSettings("Hello"));
  ASSERT_TRUE(out);
  EXPECT_EQ(changedBox(out.get()).right, -1);
}

TEST_F(TextWatermark, LineBreaksMakeATallerBlock) {
  ImagePtr one = render(textSettings("Hello"));
  ImagePtr two = render(textSettings("Hello%EOL%World"));
  ASSERT_TRUE(one && two);
  const unsigned lineHeight = FreeImage_GetHeight(one.get());
  EXPECT_EQ(FreeImage_GetHeight(two.get()), 2 * lineHeight);  // leading 0
  ConversionSettings led = textSettings("Hello%eol%World");
  led.fontLeading = 7;
  led.textPadding = 3;
  ImagePtr spaced = render(led);
  EXPECT_EQ(FreeImage_GetHeight(spaced.get()), 2 * lineHeight + 7 + 6);
  EXPECT_EQ(FreeImage_GetWidth(spaced.get()), FreeImage_GetWidth(two.get()) + 6);
}

TEST_F(TextWatermark, SeveralLinesHaveAMinimumBlockOfTen) {
  ConversionSettings s = textSettings("%eol%");
  ImagePtr empty = render(s);
  ASSERT_TRUE(empty);
  EXPECT_EQ(FreeImage_GetWidth(empty.get()), 10u);
  s.text = "";
  EXPECT_FALSE(render(s));  // one empty line has no width: nothing to draw
}

TEST_F(TextWatermark, ExtremeLeadingAndPaddingGiveNoBlock) {
  ConversionSettings s = textSettings("a%eol%b%eol%c");
  s.fontLeading = 2147483647;
  EXPECT_FALSE(render(s));
  s.fontLeading = 0;
  s.textPadding = 2147483647;
  EXPECT_FALSE(render(s));
  s.textPadding = -2147483647 - 1;
  EXPECT_FALSE(render(s));
}

TEST_F(TextWatermark, VariablesAreExpandedAndALonePercentIsKept) {
  setNamingClock([] { return DateValue{1700000000}; });  // 2023-11-14
  watermarkJob.inputPath = "/photos/Sunset.bmp";
  struct Case {
    const char* text;
    const char* same;
  };
  const Case cases[] = {
      {"%yyyy%", "2023"},
      {"%FileName% %YYYY%", "Sunset 2023"},
      {"100% sure", "100% sure"},
  };
  for (const Case& c : cases) {
    ImagePtr expanded = render(textSettings(c.text)), literal = render(textSettings(c.same));
    ASSERT_TRUE(expanded && literal) << c.text;
    EXPECT_EQ(FreeImage_GetWidth(expanded.get()), FreeImage_GetWidth(literal.get())) << c.text;
  }
  ImagePtr lone = render(textSettings("a%filename")), name = render(textSettings("aSunset"));
  EXPECT_NE(FreeImage_GetWidth(lone.get()), FreeImage_GetWidth(name.get()));
  setNamingClock(nullptr);
  watermarkJob.inputPath.clear();
}

// Without anti-aliasing and with a transparent background only the glyphs
// reach the picture, in the font colour exactly.
TEST_F(TextWatermark, RasterTextWithClearBackgroundChangesOnlyGlyphPixels) {
  ConversionSettings s = textSettings("Hello");
  ASSERT_TRUE(createWatermarkFont(s));
  ImagePtr out = runWatermark(greyPicture(300, 100), s);
  int glyph = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) {
      const Rgb c = colourAt(out.get(), x, y);
      if (c == kGrey) continue;
      ASSERT_EQ(c, kRed) << x << "," << y;
      ++glyph;
    }
  EXPECT_GT(glyph, 100);
  const Box box = changedBox(out.get());
  EXPECT_GE(box.left, 10);
  EXPECT_GE(box.top, 10);

  s.backOpacity = 255;
  ImagePtr solid = runWatermark(greyPicture(300, 100), s);
  ImagePtr block = render(s);
  const Box area = changedBox(solid.get());
  EXPECT_EQ(area.left, 10);
  EXPECT_EQ(area.top, 10);
  EXPECT_EQ(area.width(), static_cast<int>(FreeImage_GetWidth(block.get())));
  EXPECT_EQ(colourAt(solid.get(), 10, 10), kBlue);
}

TEST_F(TextWatermark, AntialiasedTextBlendsAndTheBackgroundTakesItsOpacity) {
  ConversionSettings s = textSettings("Sog");
  s.textAntialiasing = 1;
  s.backOpacity = 100;
  ImagePtr block = render(s);
  ASSERT_TRUE(block);
  int partial = 0, text = 0;
  for (int y = 0; y < static_cast<int>(FreeImage_GetHeight(block.get())); ++y)
    for (int x = 0; x < static_cast<int>(FreeImage_GetWidth(block.get())); ++x) {
      const int a = alphaAt(block.get(), x, y);
      ASSERT_GE(a, 100);
      partial += a > 100 && a < 255;
      text += a == 255;
    }
  EXPECT_GT(partial, 20);
  EXPECT_GT(text, 20);
  EXPECT_EQ(colourAt(block.get(), 0, 0), kBlue);
  EXPECT_EQ(alphaAt(block.get(), 0, 0), 100);

  s.textAntialiasing = 0;
  ImagePtr raster = render(s);
  for (int y = 0; y < static_cast<int>(FreeImage_GetHeight(raster.get())); ++y)
    for (int x = 0; x < static_cast<int>(FreeImage_GetWidth(raster.get())); ++x) {
      const int a = alphaAt(raster.get(), x, y);
      ASSERT_TRUE(a == 100 || a == 255) << a;
    }
}

// "Hello World" above "i": where the short line's ink lies in its row band.
TEST_F(TextWatermark, AlignmentPlacesShortLinesInsideTheBlock) {
  for (int antialiasing : {0, 1}) {
    struct Case {
      int alignment;
      const char* name;
    };
    for (const Case c : {Case{0, "left"}, Case{1, "center"}, Case{2, "right"}}) {
      ConversionSettings s = textSettings("Hello World%eol%i");
      s.textAlignment = static_cast<Small>(c.alignment);
      s.textAntialiasing = static_cast<Flag>(antialiasing);
      s.textPadding = 4;
      ImagePtr block = render(s);
      ASSERT_TRUE(block);
      const int width = static_cast<int>(FreeImage_GetWidth(block.get()));
      const int height = static_cast<int>(FreeImage_GetHeight(block.get()));
      int left = width, right = -1;
      for (int y = height / 2; y < height; ++y)
        for (int x = 0; x < width; ++x)
          if (alphaAt(block.get(), x, y) > 128) left = std::min(left, x), right = std::max(right, x);
      ASSERT_GE(right, 0) << c.name;
      const int middle = (left + right) / 2;
      const std::string where = std::string(c.name) + (antialiasing ? " antialiased" : "");
      if (c.alignment == 0) {
        EXPECT_LT(left, 4 + 6) << where;
      } else if (c.alignment == 1) {
        EXPECT_NEAR(middle, width / 2, 3) << where;
      } else {
        EXPECT_GT(right, width - 4 - 6) << where;
      }
    }
  }
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

bool samePixels(FIBITMAP* a, FIBITMAP* b) {
  if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b)) return false;
  for (int y = 0; y < static_cast<int>(FreeImage_GetHeight(a)); ++y)
    for (int x = 0; x < static_cast<int>(FreeImage_GetWidth(a)); ++x)
      if (colourAt(a, x, y) != colourAt(b, x, y)) return false;
  return true;
}

struct ClipCase {
  const char* name;
  int fontSize, padding, alignment;
  bool antialiased;
  const char* text;
};

class ClippedText : public TextWatermark, public testing::WithParamInterface<ClipCase> {};

// An upright block larger than the picture is drawn only where it can be
// seen; the picture comes out as with the crop of the whole block.
TEST_P(ClippedText, GivesThePixelsOfTheCroppedWholeBlock) {
  const ClipCase& c = GetParam();
  ConversionSettings s = textSettings(c.text);
  s.fontSize = c.fontSize;
  s.textPadding = c.padding;
  s.textAlignment = static_cast<Small>(c.alignment);
  s.textAntialiasing = c.antialiased;
  s.backOpacity = 90;
  s.textXOffset = 7, s.textYOffset = 5;
  ImagePtr whole = render(s);
  ASSERT_TRUE(whole);
  ASSERT_GT(FreeImage_GetWidth(whole.get()), 120u);
  ImagePtr expected(greyPicture(120, 80));
  ImagePtr crop(FreeImage_Copy(whole.get(), 0, 0, 120 - 7, 80 - 5));
  ASSERT_TRUE(compositeOver(expected.get(), crop.get(), 7, 5));
  ImagePtr out = runWatermark(greyPicture(120, 80), s);
  ASSERT_TRUE(out);
  EXPECT_TRUE(samePixels(out.get(), expected.get()));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ClippedText,
    testing::Values(ClipCase{"padding", 20, 150, 0, false, "Hi"}, ClipCase{"huge font", 300, 0, 0, true, "Wide"},
                    ClipCase{"lines centred", 60, 4, 1, false, "Hello world%eol%x"},
                    ClipCase{"lines right", 60, 4, 2, true, "Hello world%eol%x"}),
    [](const testing::TestParamInfo<ClipCase>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// A watermark picture is held whole, so one over what the run's figure
// leaves beside the picture is left out on its header; a turned mark is
// never held whole, so however large it grows once turned it is drawn.
TEST(WatermarkStage, MarksAreBoundByWhatTheRunsFigureLeaves) {
  test::TempDir dir;
  // A flat grey JPEG of a few hundred bytes, on a blue picture.
  const auto markOfSize = [&](int width, int height) {
    const std::string path = (dir / (std::to_string(width) + ".jpg")).string();
    test::writeFile(path, test::tinyJpegDeclaring(width, height));
    return pictureSettings(path, 0);
  };
  const auto bluePicture = [] { return test::makeColourImage(24, {255, 0, 0, 0}, 64, 48); };
  ImagePtr out = runWatermark(bluePicture(), markOfSize(3900, 4000));
  ASSERT_TRUE(out);
  EXPECT_EQ(colourAt(out.get(), 20, 20), kGrey);
  const std::int64_t most = watermarkBytes(64 * 48, 64 * 48) / 8;  // two rasters of four bytes a pixel
  ASSERT_GT(11000ll * 11000, most);
  out = runWatermark(bluePicture(), markOfSize(11000, 11000));
  ASSERT_TRUE(out);
  EXPECT_EQ(colourAt(out.get(), 20, 20), kBlue);

  // 4244 x 4244 once turned by 45 degrees; clockwise its left end is the
  // turned mark's top-left corner, which lands at the offsets.
  const std::string thin = writeMark(dir, 6000, 2, 6000);
  ConversionSettings turned = pictureSettings(thin, 0);
  turned.watermarkImageRotation = 315;
  out = runWatermark(greyPicture(64, 48), turned);
  ASSERT_TRUE(out);
  const Box box = changedBox(out.get());
  EXPECT_NEAR(box.left, 10, 1);
  EXPECT_NEAR(box.top, 10, 1);
  EXPECT_EQ(box.bottom, 47) << "down to the picture's edge";
  const Rgb onTheLine = colourAt(out.get(), 30, 30);
  EXPECT_GT(onTheLine.red, onTheLine.green + 50);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// Every byte of a 24- or 32-bit picture from its place: all channel values
// and, in 32 bits, alpha 0, 255 and the values between.
FIBITMAP* patterned(int bpp, int width, int height) {
  FIBITMAP* dib = FreeImage_Allocate(width, height, bpp);
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, y);
    for (int i = 0; i < width * bpp / 8; ++i) row[i] = static_cast<BYTE>((i * 37 + y * 101 + bpp) % 256);
    for (int x = 0; bpp == 32 && x < width; ++x) row[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>(x % 3 ? x * y * 29 : 255 * (y % 2));
  }
  return dib;
}

// A part laid over the picture in place gives the pixels of FreeImage's own
// copy, composite and paste of that part; a drawing laid from its own
// premultiplied pixels gives those of its bitmap.
TEST(CompositeOver, GivesThePixelsOfFreeImagesComposite) {
  ImagePtr overlay(patterned(32, 13, 9)), picture(patterned(24, 40, 30)), expected(FreeImage_Clone(picture.get()));
  ImagePtr under(FreeImage_Copy(expected.get(), 7, 5, 20, 14));
  ImagePtr blended(FreeImage_Composite(overlay.get(), FALSE, nullptr, under.get()));
  ASSERT_TRUE(FreeImage_Paste(expected.get(), blended.get(), 7, 5, 256));
  ASSERT_TRUE(compositeOver(picture.get(), overlay.get(), 7, 5));
  EXPECT_TRUE(samePixels(picture.get(), expected.get()));
  EXPECT_FALSE(compositeOver(picture.get(), overlay.get(), 30, 25));  // not wholly inside

  const DrawApi* api = drawApi();
  ASSERT_TRUE(api) << drawModuleProblem();
  DrawImage* drawing = api->createImage(13, 9);
  ASSERT_TRUE(drawing);
  api->fillPath(drawing, "M 0 0 l 13 2 l -9 7 Z", DrawColour{200, 40, 90, 170});
  api->fillRectangle(drawing, 3, 1, 6, 5, DrawColour{10, 250, 120, 77});
  ImagePtr direct(patterned(24, 40, 30)), viaBitmap(patterned(24, 40, 30));
  ASSERT_TRUE(compositeImage(direct.get(), *api, drawing, 7, 5));
  const Bitmap bitmap = takeBitmap(*api, drawing);
  ASSERT_TRUE(compositeOver(viaBitmap.get(), bitmap.get(), 7, 5));
  EXPECT_TRUE(samePixels(direct.get(), viaBitmap.get()));
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// A run that draws makes its picture watermark once, in its plan: each file
// draws it, whole or cut to a small picture, as it would draw its own, with
// the same warnings.
TEST(PreparedPicture, DrawsAsEachFilesOwnAndKeepsEachFilesLimit) {
  test::TempDir dir;
  ConversionSettings s = pictureSettings(writeMark(dir, 40, 30, 13), 4);
  s.imageOpacity = 150;
  s.imageRotation = 30;
  RunRequest request;
  request.settings = s;
  request.mayStartEmpty = request.besideInputs = request.needsDrawing = true;
  const PlannedRun planned = planRun(request);
  ASSERT_TRUE(planned.ready());
  ASSERT_TRUE(planned.plan.watermarkPicture);
  RunPlan own;
  own.settings = s;
  tarvex::Run run;
  for (const int side : {200, 12}) {
    FileJob shared, alone;
    shared.inputPixels = alone.inputPixels = side * side;
    const StageContext sharedContext{s, planned.plan, shared, side, side, run},
        aloneContext{s, own, alone, side, side, run};
    ImagePtr drawn = watermarkStage(ImagePtr(greyPicture(side, side)), sharedContext);
    ImagePtr expected = watermarkStage(ImagePtr(greyPicture(side, side)), aloneContext);
    ASSERT_TRUE(drawn && expected) << side;
    EXPECT_TRUE(samePixels(drawn.get(), expected.get())) << side;
    EXPECT_EQ(shared.warnings, alone.warnings) << side;
    EXPECT_EQ(shared.losses, alone.losses) << side;
  }
}

}  // namespace
}  // namespace tarvex
