// The drawing layer's operations, called directly (the module's table points
// at the same functions).
#include "draw/draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

using namespace draw;

struct ImageDeleter {
  void operator()(DrawImage* image) const { releaseImage(image); }
};
using Image = std::unique_ptr<DrawImage, ImageDeleter>;

struct FontDeleter {
  void operator()(DrawFont* font) const { releaseFont(font); }
};
using Font = std::unique_ptr<DrawFont, FontDeleter>;

struct Unload {
  void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

// A straight BGRA pixel of a 32-bit FreeImage bitmap, y = 0 on top.
struct Pixel {
  int blue, green, red, alpha;
  bool operator==(const Pixel&) const = default;
};

Pixel pixelAt(FIBITMAP* dib, int x, int y) {
  const BYTE* p = FreeImage_GetScanLine(dib, static_cast<int>(FreeImage_GetHeight(dib)) - 1 - y) + 4 * x;
  return {p[FI_RGBA_BLUE], p[FI_RGBA_GREEN], p[FI_RGBA_RED], p[FI_RGBA_ALPHA]};
}

Bitmap handOver(const DrawImage* image) { return Bitmap(toBitmap(image)); }

Font testFont(int points = 20, bool bold = false, bool underline = false) {
  DrawFontRequest request;
  request.family = "Liberation Sans";
  request.points = points;
  request.bold = bold;
  request.underline = underline;
  return Font(createFont(request));
}

// Pixels whose alpha is not zero.
int inkedPixels(FIBITMAP* dib) {
  int count = 0;
  for (unsigned y = 0; y < FreeImage_GetHeight(dib); ++y)
    for (unsigned x = 0; x < FreeImage_GetWidth(dib); ++x) count += pixelAt(dib, x, y).alpha != 0;
  return count;
}

TEST(DrawImages, CreateIsTransparentAndRefusesEmptySizes) {
  EXPECT_EQ(createImage(0, 5), nullptr);
  EXPECT_EQ(createImage(5, -1), nullptr);
  EXPECT_EQ(createImage(40000, 2), nullptr);  // beyond what the image surfaces hold
  Image image(createImage(7, 3));
  ASSERT_TRUE(image);
  fillImage(image.get(), {10, 20, 30, 255}, true);
  ASSERT_TRUE(resizeImage(image.get(), 12, 9));
  EXPECT_EQ(imageWidth(image.get()), 12);
  EXPECT_EQ(imageHeight(image.get()), 9);
  Bitmap dib = handOver(image.get());
  EXPECT_EQ(FreeImage_GetBPP(dib.get()), 32u);
  EXPECT_EQ(inkedPixels(dib.get()), 0);
  EXPECT_FALSE(resizeImage(image.get(), 0, 9));
  EXPECT_EQ(imageWidth(image.get()), 12);
}

// The direct hand-over must give exactly what the PNG round trip gives, for
// every alpha and colour a drawing can hold.
TEST(DrawImages, DirectHandOverEqualsPngRoundTrip) {
  Image image(createImage(64, 48));
  for (int i = 0; i < 16; ++i)
    fillRectangle(image.get(), i * 4, 0, 4, 48,
                  {static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(255 - i * 13),
                   static_cast<std::uint8_t>(i * 5 + 3), static_cast<std::uint8_t>(i * 16 + 1)});
  fillPath(image.get(), "M 0 48 l 64 -48 l 0 20 Z", {250, 10, 120, 77});
  Font font = testFont(18);
  ASSERT_TRUE(font);
  drawVectorText(image.get(), font.get(), "Wg", 3, 5, {30, 200, 90, 255});

  std::string png;
  ASSERT_TRUE(encodePng(image.get(), &png));
  FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()));
  Bitmap viaPng(FreeImage_LoadFromMemory(FIF_PNG, memory, 0));
  FreeImage_CloseMemory(memory);
  Bitmap direct = handOver(image.get());
  ASSERT_TRUE(viaPng && direct);
  ASSERT_EQ(FreeImage_GetBPP(viaPng.get()), 32u);
  ASSERT_EQ(FreeImage_GetWidth(viaPng.get()), 64u);
  int distinctAlphas = 0;
  std::vector<bool> seen(256);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const Pixel a = pixelAt(direct.get(), x, y);
      ASSERT_EQ(a, pixelAt(viaPng.get(), x, y)) << "at " << x << "," << y;
      if (!seen[a.alpha]) seen[a.alpha] = true, ++distinctAlphas;
    }
  EXPECT_GT(distinctAlphas, 16);
}

struct PathCase {
  const char* name;
  const char* path;
  bool valid;
  std::vector<PathPoint> points;  // of the first figure
};

class DrawPaths : public testing::TestWithParam<PathCase> {};

TEST_P(DrawPaths, ReadsCornerPoints) {
  const PathCase& c = GetParam();
  std::vector<std::vector<PathPoint>> figures;
  ASSERT_EQ(parsePath(c.path, &figures), c.valid);
  if (!c.valid) return;
  ASSERT_EQ(figures.front().size(), c.points.size());
  for (std::size_t i = 0; i < c.points.size(); ++i) {
    EXPECT_EQ(figures.front()[i].x, c.points[i].x) << i;
    EXPECT_EQ(figures.front()[i].y, c.points[i].y) << i;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DrawPaths, testing::Values(
  PathCase{"TopTrapezoid",  "M 0 0 l 200 0 l -10 10 l -180 0 Z",    true,  {{0, 0}, {200, 0}, {190, 10}, {10, 10}}},
  PathCase{"RightTrapezoid","M 200 0 l 0 100 l -10 -10 l 0 -80 Z",  true,  {{200, 0}, {200, 100}, {190, 90}, {190, 10}}},
  PathCase{"ZeroWidths",    "M 0 0 l 5 0 l -0 0 l -5 0 Z",          true,  {{0, 0}, {5, 0}, {5, 0}, {0, 0}}},
  PathCase{"Absolute",      "M 1 2 L 3 4 L 5 6 z",                  true,  {{1, 2}, {3, 4}, {5, 6}}},
  PathCase{"PairsAfterMove","M 1 1 2 2 3 3",                        true,  {{1, 1}, {2, 2}, {3, 3}}},
  PathCase{"Empty",         "",                                     false, {}},
  PathCase{"LineFirst",     "l 1 1",                                true,  {{1, 1}}},
  PathCase{"OddNumbers",    "M 0 0 l 5",                            false, {}},
  PathCase{"Curve",         "M 0 0 c 1 1 2 2 3 3",                  false, {}},
  PathCase{"Garbage",       "M 0 x",                                false, {}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(DrawShapes, FillsRectanglesAndPolygonsInTheirColour) {
  Image image(createImage(20, 10));
  fillRectangle(image.get(), 2, 2, 3, 3, {255, 0, 0, 255});
  ASSERT_TRUE(fillPath(image.get(), "M 10 0 l 10 0 l 0 10 Z", {0, 0, 255, 255}));  // upper-right triangle
  EXPECT_FALSE(fillPath(image.get(), "M 0 0 q", {0, 0, 255, 255}));
  Bitmap dib = handOver(image.get());
  EXPECT_EQ(pixelAt(dib.get(), 3, 3), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixelAt(dib.get(), 5, 3).alpha, 0);
  EXPECT_EQ(pixelAt(dib.get(), 18, 1), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(dib.get(), 11, 8).alpha, 0);  // below the diagonal
}

TEST(DrawShapes, DrawImageAppliesConstantAlpha) {
  Image source(createImage(4, 4)), target(createImage(4, 4));
  fillImage(source.get(), {255, 0, 0, 255}, true);
  drawImage(target.get(), source.get(), 0, 0, 128);
  drawImage(target.get(), source.get(), 2, 2, 999);  // clamped to opaque
  Bitmap dib = handOver(target.get());
  EXPECT_EQ(pixelAt(dib.get(), 0, 0), (Pixel{0, 0, 255, 128}));
  EXPECT_EQ(pixelAt(dib.get(), 3, 3), (Pixel{0, 0, 255, 255}));
}

TEST(DrawShapes, GreyFilterWeighsChannelsAndKeepsAlpha) {
  struct Case {
    DrawColour colour;
    int grey;
  };
  // clang-format off
  const Case cases[] = {
    {{255, 0,   0,   255}, 76},   // 77 * 255 >> 8
    {{0,   255, 0,   255}, 149},
    {{0,   0,   255, 255}, 28},
    {{255, 255, 255, 255}, 255},
    {{200, 100, 50,  255}, (77 * 200 + 150 * 100 + 29 * 50) >> 8},
  };
  // clang-format on
  for (const Case& c : cases) {
    Image image(createImage(2, 1));
    fillImage(image.get(), c.colour, true);
    greyFilter(image.get());
    Bitmap dib = handOver(image.get());
    EXPECT_EQ(pixelAt(dib.get(), 0, 0), (Pixel{c.grey, c.grey, c.grey, 255}));
  }
  Image faint(createImage(1, 1));
  fillImage(faint.get(), {255, 0, 0, 128}, true);
  greyFilter(faint.get());
  Bitmap dib = handOver(faint.get());
  EXPECT_EQ(pixelAt(dib.get(), 0, 0).alpha, 128);
  EXPECT_NEAR(pixelAt(dib.get(), 0, 0).red, 76, 2);
}

struct FontCase {
  const char* family;
  bool available;
};

class DrawFonts : public testing::TestWithParam<FontCase> {};

TEST_P(DrawFonts, ExistOnlyWhenFontconfigHasTheFamilyOrAMetricStandIn) {
  DrawFontRequest request;
  request.family = GetParam().family;
  request.points = 12;
  Font font(createFont(request));
  EXPECT_EQ(font != nullptr, GetParam().available);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Families, DrawFonts, testing::Values(
  FontCase{"Liberation Sans",      true},
  FontCase{"liberation serif",     true},
  FontCase{"DejaVu Sans",          true},
  FontCase{"Arial",                true},   // metric-compatible: Liberation Sans
  FontCase{"Times New Roman",      true},
  FontCase{"Courier New",          true},
  FontCase{"sans-serif",           true},
  FontCase{"No Such Family 4711",  false},  // would fall back to the default sans
  FontCase{"",                     false}));
// clang-format on

TEST(DrawFonts, RefusesSizesBelowOnePoint) {
  EXPECT_FALSE(testFont(0));
  EXPECT_FALSE(testFont(-3));
}

TEST(DrawText, MeasuresLinesByTheirContentAndTheFont) {
  Font font = testFont(20), big = testFont(40), bold = testFont(20, true);
  const DrawExtent hello = measureText(font.get(), "Hello");
  const DrawExtent longer = measureText(font.get(), "Hello World");
  EXPECT_GT(hello.width, 20);
  EXPECT_GT(longer.width, hello.width);
  EXPECT_EQ(longer.height, hello.height);
  EXPECT_GT(hello.height, 20);                   // 20 pt are about 27 pixels
  EXPECT_EQ(measureText(font.get(), "").width, 0);
  EXPECT_GT(measureText(big.get(), "Hello").height, hello.height * 3 / 2);
  EXPECT_GT(measureText(bold.get(), "Hello").width, hello.width);
  EXPECT_NEAR(vectorTextWidth(font.get(), "Hello"), hello.width, 3.0);
  // Invalid UTF-8 from a file name is drawn, not refused.
  EXPECT_GT(measureText(font.get(), "a\xff" "b").width, 0);
}

// Raster text writes exactly two values: the back colour and, on glyph
// pixels, the font colour, each with its own alpha.
TEST(DrawText, RasterTextIsUnblended) {
  Font font = testFont(24);
  const DrawExtent extent = measureText(font.get(), "Hig");
  Image image(createImage(extent.width, extent.height));
  const DrawColour back{0, 0, 255, 60}, fore{255, 255, 0, 200};
  fillImage(image.get(), back, true);
  drawRasterText(image.get(), font.get(), "Hig", 0, 0, fore, back);
  Bitmap dib = handOver(image.get());
  int glyph = 0, ground = 0;
  for (int y = 0; y < extent.height; ++y)
    for (int x = 0; x < extent.width; ++x) {
      const Pixel p = pixelAt(dib.get(), x, y);
      if (p.alpha == 200 && p.red == 255 && p.green == 255 && p.blue == 0) ++glyph;
      else if (p.alpha == 60 && p.blue == 255 && p.red == 0) ++ground;
      else ADD_FAILURE() << "blended pixel at " << x << "," << y;
    }
  EXPECT_GT(glyph, 50);
  EXPECT_GT(ground, glyph);
}

TEST(DrawText, VectorTextIsAntialiasedAndBlended) {
  Font font = testFont(24);
  Image image(createImage(80, 40));
  drawVectorText(image.get(), font.get(), "Sog", 2, 2, {0, 0, 0, 255});
  Bitmap dib = handOver(image.get());
  int partial = 0, full = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      const int a = pixelAt(dib.get(), x, y).alpha;
      partial += a > 0 && a < 255;
      full += a == 255;
    }
  EXPECT_GT(partial, 20);
  EXPECT_GT(full, 20);
}

TEST(DrawText, UnderlineAddsARowOfInk) {
  Font plain = testFont(24), underlined = testFont(24, false, true);
  const DrawExtent extent = measureText(plain.get(), "ooo");
  Image a(createImage(extent.width, extent.height)), b(createImage(extent.width, extent.height));
  drawRasterText(a.get(), plain.get(), "ooo", 0, 0, {0, 0, 0, 255}, {0, 0, 0, 0});
  drawRasterText(b.get(), underlined.get(), "ooo", 0, 0, {0, 0, 0, 255}, {0, 0, 0, 0});
  Bitmap da = handOver(a.get()), db = handOver(b.get());
  EXPECT_GE(inkedPixels(db.get()), inkedPixels(da.get()) + extent.width / 2);
}

// Pictures for the loader, written by FreeImage from a 16 x 16 picture whose
// top half is red and bottom half green (whole blocks, so JPEG keeps them).
std::string writePicture(const test::TempDir& dir, FREE_IMAGE_FORMAT format, const char* name, int bpp) {
  Bitmap dib(FreeImage_Allocate(16, 16, bpp));
  RGBQUAD green{0, 255, 0, 255}, red{0, 0, 255, 255};
  for (unsigned y = 0; y < 16; ++y)
    for (unsigned x = 0; x < 16; ++x) FreeImage_SetPixelColor(dib.get(), x, y, y >= 8 ? &red : &green);
  const std::string path = (dir / name).string();
  EXPECT_TRUE(FreeImage_Save(format, dib.get(), path.c_str(), format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0));
  return path;
}

TEST(DrawPictures, LoadsPngBmpAndJpegByContent) {
  test::TempDir dir;
  struct Case {
    std::string path;
    int tolerance;
  };
  const Case cases[] = {
      {writePicture(dir, FIF_PNG, "a.png", 24), 0},
      {writePicture(dir, FIF_PNG, "alpha.png", 32), 0},
      {writePicture(dir, FIF_BMP, "b.bmp", 24), 0},
      {writePicture(dir, FIF_JPEG, "c.jpg", 24), 40},
      {writePicture(dir, FIF_PNG, "png-named.jpg", 24), 0},
  };
  for (const Case& c : cases) {
    Image picture(loadPicture(c.path.c_str()));
    ASSERT_TRUE(picture) << c.path;
    EXPECT_EQ(imageWidth(picture.get()), 16);
    EXPECT_EQ(imageHeight(picture.get()), 16);
    Bitmap dib = handOver(picture.get());
    const Pixel topLeft = pixelAt(dib.get(), 0, 0), other = pixelAt(dib.get(), 15, 15);
    EXPECT_EQ(topLeft.alpha, 255) << c.path;
    EXPECT_NEAR(topLeft.red, 255, c.tolerance) << c.path;
    EXPECT_NEAR(other.green, 255, c.tolerance) << c.path;
    EXPECT_NEAR(other.red, 0, c.tolerance) << c.path;
  }
}

TEST(DrawPictures, KeepsTheAlphaOfPngPictures) {
  test::TempDir dir;
  Bitmap dib(FreeImage_Allocate(2, 1, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  RGBQUAD halfBlue{255, 0, 0, 100};
  for (unsigned x = 0; x < 2; ++x) FreeImage_SetPixelColor(dib.get(), x, 0, &halfBlue);
  const std::string path = (dir / "half.png").string();
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, dib.get(), path.c_str(), 0));
  Image picture(loadPicture(path.c_str()));
  ASSERT_TRUE(picture);
  Bitmap back = handOver(picture.get());
  EXPECT_EQ(pixelAt(back.get(), 1, 0), (Pixel{255, 0, 0, 100}));
}

// The pixel limit is checked on the header, and the size it declares is told.
TEST(DrawPictures, RefusesAPictureOverItsPixelLimit) {
  test::TempDir dir;
  for (FREE_IMAGE_FORMAT format : {FIF_PNG, FIF_JPEG, FIF_BMP}) {
    const std::string path = writePicture(dir, format, ("limit" + std::to_string(format)).c_str(), 24);
    DrawExtent size;
    EXPECT_EQ(loadPicture(path.c_str(), 16 * 16 - 1, &size), nullptr) << path;
    EXPECT_EQ(size.width, 16) << path;
    EXPECT_EQ(size.height, 16) << path;
    Image picture(loadPicture(path.c_str(), 16 * 16, &size));
    EXPECT_TRUE(picture) << path;
  }
}

TEST(DrawPictures, RefusesWhatIsNotASoundPicture) {
  test::TempDir dir;
  const std::string good = writePicture(dir, FIF_PNG, "good.png", 24);
  const std::string jpeg = writePicture(dir, FIF_JPEG, "good.jpg", 24);
  const std::string png = test::readFile(good), jpg = test::readFile(jpeg);
  test::writeFile(dir / "text.png", "not a picture at all");
  test::writeFile(dir / "empty.png", "");
  test::writeFile(dir / "cut.png", png.substr(0, png.size() / 2));
  test::writeFile(dir / "cut.jpg", jpg.substr(0, 20));
  test::writeFile(dir / "cut.bmp", test::makeBmp({}).substr(0, 30));
  for (const char* name : {"text.png", "empty.png", "cut.png", "cut.jpg", "cut.bmp", "missing.png"})
    EXPECT_EQ(loadPicture((dir / name).c_str()), nullptr) << name;
  EXPECT_EQ(loadPicture(dir.path().c_str()), nullptr);  // a folder
}

}  // namespace
}  // namespace tarvex
