// The watermark turned a tile at a time gives FreeImage_Rotate's pixels.
#include "engine/drawing/watermark_turn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/test_images.h"

namespace tarvex {
namespace {

using test::ImagePtr;

// A mark whose every byte differs from its neighbours', alpha included.
ImagePtr patternMark(int width, int height) {
  ImagePtr mark(FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(mark.get(), y);
    for (int x = 0; x < 4 * width; ++x) line[x] = static_cast<BYTE>((x * 37 + y * 91 + x * y) ^ (x >> 3));
  }
  return mark;
}

// The first pixel where `part` differs from the same part of `whole`, or "".
std::string difference(FIBITMAP* part, FIBITMAP* whole, int left, int top) {
  const int width = static_cast<int>(FreeImage_GetWidth(part)), height = static_cast<int>(FreeImage_GetHeight(part));
  const int wholeHeight = static_cast<int>(FreeImage_GetHeight(whole));
  for (int row = 0; row < height; ++row) {
    const BYTE* got = FreeImage_GetScanLine(part, height - 1 - row);
    const BYTE* want = FreeImage_GetScanLine(whole, wholeHeight - 1 - (top + row)) + 4 * left;
    for (int x = 0; x < width; ++x)
      if (std::memcmp(got + 4 * x, want + 4 * x, 4) != 0)
        return "pixel (" + std::to_string(left + x) + ", " + std::to_string(top + row) + ")";
  }
  return "";
}

struct TurnCase {
  int width, height, angle;
};

class TurnedInParts : public testing::TestWithParam<TurnCase> {};

TEST_P(TurnedInParts, EveryPartIsThatOfTheWholeTurn) {
  const TurnCase& c = GetParam();
  ImagePtr mark = patternMark(c.width, c.height);
  ImagePtr whole(FreeImage_Rotate(mark.get(), c.angle, nullptr));
  ASSERT_TRUE(whole);
  const MarkTurn turn(c.width, c.height, c.angle);
  ASSERT_EQ(turn.width(), FreeImage_GetWidth(whole.get()));
  ASSERT_EQ(turn.height(), FreeImage_GetHeight(whole.get()));
  const MarkWindow window = [&](int left, int top, int width, int height) {
    EXPECT_TRUE(left >= 0 && top >= 0 && left + width <= c.width && top + height <= c.height) << "inside the mark";
    return Bitmap(FreeImage_Copy(mark.get(), left, top, left + width, top + height));
  };
  const int w = static_cast<int>(turn.width()), h = static_cast<int>(turn.height());
  // The whole turn at once, and in odd tiles that cut it anywhere.
  for (int side : {std::max(w, h), 7, 23}) {
    for (int top = 0; top < h; top += side)
      for (int left = 0; left < w; left += side) {
        ImagePtr part = turn.part(window, left, top, std::min(side, w - left), std::min(side, h - top));
        ASSERT_TRUE(part);
        ASSERT_EQ(difference(part.get(), whole.get(), left, top), "") << "tiles of " << side;
      }
  }
}

// Both sides of every quarter, the quarters themselves, the angles FreeImage
// keeps beyond 315, thin and square marks.
INSTANTIATE_TEST_SUITE_P(Angles, TurnedInParts,
                         testing::Values(TurnCase{40, 17, 1}, TurnCase{40, 17, 30}, TurnCase{40, 17, 45},
                                         TurnCase{40, 17, 46}, TurnCase{40, 17, 90}, TurnCase{40, 17, 100},
                                         TurnCase{40, 17, 135}, TurnCase{40, 17, 180}, TurnCase{40, 17, 200},
                                         TurnCase{40, 17, 225}, TurnCase{40, 17, 270}, TurnCase{40, 17, 300},
                                         TurnCase{40, 17, 315}, TurnCase{40, 17, 330}, TurnCase{40, 17, 359},
                                         TurnCase{1, 1, 37}, TurnCase{120, 2, 45}, TurnCase{3, 90, 61},
                                         TurnCase{64, 64, 123}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
                                  std::to_string(info.param.angle);
                         });

}  // namespace
}  // namespace tarvex
