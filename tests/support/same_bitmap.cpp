#include "support/same_bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tarvex::test {

void expectSameBitmap(FIBITMAP* expected, FIBITMAP* actual, int levels) {
  ASSERT_TRUE(expected);
  ASSERT_TRUE(actual);
  EXPECT_EQ(FreeImage_GetImageType(actual), FreeImage_GetImageType(expected));
  ASSERT_EQ(FreeImage_GetBPP(actual), FreeImage_GetBPP(expected));
  ASSERT_EQ(FreeImage_GetWidth(actual), FreeImage_GetWidth(expected));
  ASSERT_EQ(FreeImage_GetHeight(actual), FreeImage_GetHeight(expected));
  ASSERT_EQ(FreeImage_GetPitch(actual), FreeImage_GetPitch(expected));
  EXPECT_EQ(FreeImage_GetRedMask(actual), FreeImage_GetRedMask(expected));
  EXPECT_EQ(FreeImage_GetGreenMask(actual), FreeImage_GetGreenMask(expected));
  EXPECT_EQ(FreeImage_GetBlueMask(actual), FreeImage_GetBlueMask(expected));
  EXPECT_EQ(FreeImage_GetColorType(actual), FreeImage_GetColorType(expected));
  EXPECT_EQ(FreeImage_GetDotsPerMeterX(actual), FreeImage_GetDotsPerMeterX(expected));
  EXPECT_EQ(FreeImage_GetDotsPerMeterY(actual), FreeImage_GetDotsPerMeterY(expected));
  EXPECT_EQ(FreeImage_GetTransparencyCount(actual), FreeImage_GetTransparencyCount(expected));
  EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, actual), FreeImage_GetMetadataCount(FIMD_COMMENTS, expected));
  EXPECT_EQ(FreeImage_GetICCProfile(actual)->size, FreeImage_GetICCProfile(expected)->size);
  unsigned colours = FreeImage_GetColorsUsed(expected);
  ASSERT_EQ(FreeImage_GetColorsUsed(actual), colours);
  if (colours) {
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(actual), FreeImage_GetPalette(expected), colours * sizeof(RGBQUAD)),
              0);
  }
  int differing = 0, first = -1;
  for (unsigned y = 0; y < FreeImage_GetHeight(expected); ++y) {
    const BYTE* want = FreeImage_GetScanLine(expected, y);
    const BYTE* got = FreeImage_GetScanLine(actual, y);
    bool near = true;
    for (unsigned k = 0; k < FreeImage_GetLine(expected); ++k) near = near && std::abs(got[k] - want[k]) <= levels;
    if (!near && differing++ == 0) first = static_cast<int>(y);
  }
  EXPECT_EQ(differing, 0) << "rows differ by more than " << levels << " levels, the first at scanline " << first;
}

}  // namespace tarvex::test
