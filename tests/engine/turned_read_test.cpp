// A large uncompressed 24-bit picture about to be turned by a quarter or half
// turn is read turned, with no unturned copy: after the rotation stage it is
// the very bitmap the stage's own turn makes of the plain read, header,
// resolution, profile (none: the pipeline puts it back) and row padding
// included, whatever the row order of the file.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/pool/bands.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/stages/stages.h"
#include "engine/run/run.h"
#include "support/bmp_kinds.h"
#include "support/program.h"
#include "support/same_bitmap.h"

namespace tarvex {
namespace {

struct TurnCase {
  const char* name;
  int width, height;
  bool topDown;
  bool profile;
};

// Stored rows of noise, their padding bytes set, so that padding read from
// the file and left in a turned row shows.
std::string noiseRows(int width, int height) {
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::string rows(stride * static_cast<std::size_t>(height), '\x5A');
  unsigned seed = 977u + static_cast<unsigned>(width);
  for (int y = 0; y < height; ++y)
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 3; ++i)
      rows[y * stride + i] = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  return rows;
}

std::string bitmapFile(const TurnCase& c) {
  test::RawBmp raw;
  raw.headerSize = c.profile ? 124 : 40;
  raw.width = c.width;
  raw.height = c.topDown ? -c.height : c.height;
  raw.pixels = noiseRows(c.width, c.height);
  if (c.profile) {
    raw.colourSpace = 0x4D424544;  // 'MBED'
    raw.profile = test::iccProfile(700);
  }
  return test::rawBmp(raw);
}

// The padding after each row's pixels, which a format that stores it (BMP)
// would write: the same bytes in both.
void expectSamePadding(FIBITMAP* expected, FIBITMAP* actual) {
  const unsigned line = FreeImage_GetLine(expected), pitch = FreeImage_GetPitch(expected);
  ASSERT_EQ(FreeImage_GetPitch(actual), pitch);
  ASSERT_EQ(FreeImage_GetHeight(actual), FreeImage_GetHeight(expected));
  for (unsigned y = 0; y < FreeImage_GetHeight(expected); ++y)
    ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(actual, static_cast<int>(y)) + line,
                          FreeImage_GetScanLine(expected, static_cast<int>(y)) + line, pitch - line),
              0)
        << "scanline " << y;
}

class TurnedRead : public ::testing::TestWithParam<TurnCase> {
 protected:
  static void SetUpTestSuite() { setenv("TARVEX_THREADS", "3", 1); }
};

TEST_P(TurnedRead, GivesTheBitmapOfTheRotationsOwnTurn) {
  const TurnCase& c = GetParam();
  ASSERT_GE(1ull * c.width * c.height, kBandedMinPixels);
  test::TempDir dir;
  const std::string path = (dir / "in.bmp").string();
  test::writeFile(path, bitmapFile(c));
  for (int angle : {90, 180, 270}) {
    SCOPED_TRACE(angle);
    ConversionSettings settings;
    settings.doImageRotation = 1;
    settings.imageRotation = angle;
    ASSERT_EQ(turnWhileReading(settings), angle);
    RunPlan plan;
    FileJob plainJob, turnedJob;
    tarvex::Run run;
    Bitmap expected = rotateStage(readBitmap(path), StageContext{settings, plan, plainJob, 0, 0, run});
    // Each count of threads cuts the rows into other bands and chunks.
    for (unsigned threads : {1u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      BandPool pool(threads);
      std::string reason;
      Bitmap read = readBitmap(pool, path, angle, turnedJob.turnedWhileReading, &reason);
      ASSERT_TRUE(read) << reason;
      ASSERT_TRUE(turnedJob.turnedWhileReading);
      EXPECT_EQ(FreeImage_GetICCProfile(read.get())->size, c.profile ? 700 : 0) << "the pipeline takes it from here";
      Bitmap actual = rotateStage(std::move(read), StageContext{settings, plan, turnedJob, 0, 0, run});
      test::expectSameBitmap(expected.get(), actual.get());
      expectSamePadding(expected.get(), actual.get());
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, TurnedRead, ::testing::Values(
  TurnCase{"BottomUpPadded",       1101, 961,  false, false},
  TurnCase{"TopDownWithProfile",   1101, 961,  true,  true},
  TurnCase{"WideTopDown",          2051, 513,  true,  false},
  TurnCase{"TallBottomUpUnpadded", 512,  2048, false, true},
  // At the widest a picture may be: few rows to a chunk, short runs in each
  // turned row; at the tallest: long runs, whole cache lines in them.
  TurnCase{"WidestTopDown",        65500, 17,   true,  false},
  TurnCase{"TallestBottomUp",      17,  65500,  false, false}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Only the turns the rotation makes in bands of a picture read as it is
// stored: the others read the file as it is.
TEST(TurnedReadTest, OtherPicturesAndTurnsAreReadAsStored) {
  test::TempDir dir;
  auto file = [&](int width, int height, int bits) {
    test::RawBmp raw;
    raw.width = width;
    raw.height = height;
    raw.bitCount = bits;
    if (bits == 8)
      for (int i = 0; i < 256; ++i) raw.palette.push_back(static_cast<std::uint32_t>(i * 0x010101));
    raw.pixels = std::string((static_cast<std::size_t>(width) * bits / 8 + 3) / 4 * 4 * height, '\x20');
    const std::string path = (dir / ("in" + std::to_string(bits) + "-" + std::to_string(width) + ".bmp")).string();
    test::writeFile(path, test::rawBmp(raw));
    return path;
  };
  for (const std::string& path : {file(1101, 961, 8), file(1000, 1000, 24)}) {
    bool turned = true;
    BandPool pool;
    EXPECT_TRUE(readBitmap(pool, path, 90, turned, nullptr)) << path;
    EXPECT_FALSE(turned) << path;
  }
  ConversionSettings settings;
  settings.doImageRotation = 1;
  for (int angle : {0, 45, 360}) {
    settings.imageRotation = angle;
    EXPECT_EQ(turnWhileReading(settings), 0) << angle;
  }
  settings.imageRotation = 90;
  settings.imageRotationType = 1;  // the smooth turn keeps the canvas
  EXPECT_EQ(turnWhileReading(settings), 0);
}

}  // namespace
}  // namespace tarvex
