// A bitmap has one owner: the steps that may hand back the very bitmap they
// were given (a conversion with nothing to do, a reset to the same bitmap)
// keep it alive and unload it once.
#include "engine/bitmap.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/pool/bands.h"

namespace tarvex {
namespace {

// A grey picture whose pixels a freed bitmap would no longer hold.
Bitmap greyPicture(int width, int height) {
  Bitmap image(FreeImage_Allocate(width, height, 24));
  RGBQUAD grey{90, 90, 90, 0};
  FreeImage_FillBackground(image.get(), &grey);
  return image;
}

BYTE firstByte(const Bitmap& image) { return FreeImage_GetBits(image.get())[0]; }

TEST(Bitmap, ResetToTheBitmapHeldKeepsIt) {
  Bitmap image = greyPicture(4, 3);
  image.reset(image.get());
  ASSERT_TRUE(image);
  EXPECT_EQ(firstByte(image), 90);
}

struct IdentityCase {
  const char* name;
  int width, height;
};

// Small pictures are converted whole; large ones band by band.
const IdentityCase kIdentityCases[] = {
    {"whole", 16, 16},
    {"banded", 1100, 1000},
};

class ConversionHandingBackItsInput : public ::testing::TestWithParam<IdentityCase> {
 protected:
  static void SetUpTestSuite() { setenv("TARVEX_THREADS", "3", 1); }
};

TEST_P(ConversionHandingBackItsInput, GivesAPictureThatOutlivesTheInput) {
  const IdentityCase& c = GetParam();
  BandPool pool;
  Bitmap result = convertInBands(pool, greyPicture(c.width, c.height), [](FIBITMAP* rows) { return rows; });
  ASSERT_TRUE(result);
  EXPECT_EQ(result.width(), c.width);
  EXPECT_EQ(result.height(), c.height);
  EXPECT_EQ(firstByte(result), 90);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ConversionHandingBackItsInput, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
