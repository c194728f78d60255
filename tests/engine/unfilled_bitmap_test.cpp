#include <gtest/gtest.h>

#include <cstring>

#include "engine/pool/unfilled_bitmap.h"
#include "test_images.h"

namespace tarvex {
namespace {

using test::ImagePtr;

struct Shape {
  int width, height, bpp;
};

class UnfilledBitmap : public ::testing::TestWithParam<Shape> {};

// Apart from the pixels, the bitmap is the one FreeImage_Allocate makes.
TEST_P(UnfilledBitmap, HasFreeImagesHeaderAndPalette) {
  const Shape s = GetParam();
  Bitmap ours = allocateUnfilledBitmap(s.width, s.height, s.bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                       FI_RGBA_BLUE_MASK);
  ImagePtr theirs(FreeImage_Allocate(s.width, s.height, s.bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                     FI_RGBA_BLUE_MASK));
  ASSERT_TRUE(ours && theirs);
  EXPECT_EQ(FreeImage_GetImageType(ours.get()), FIT_BITMAP);
  EXPECT_EQ(FreeImage_GetWidth(ours.get()), FreeImage_GetWidth(theirs.get()));
  EXPECT_EQ(FreeImage_GetHeight(ours.get()), FreeImage_GetHeight(theirs.get()));
  EXPECT_EQ(FreeImage_GetBPP(ours.get()), FreeImage_GetBPP(theirs.get()));
  EXPECT_EQ(FreeImage_GetPitch(ours.get()), FreeImage_GetPitch(theirs.get()));
  EXPECT_EQ(FreeImage_GetRedMask(ours.get()), FreeImage_GetRedMask(theirs.get()));
  EXPECT_EQ(FreeImage_GetBlueMask(ours.get()), FreeImage_GetBlueMask(theirs.get()));
  EXPECT_EQ(FreeImage_GetDotsPerMeterX(ours.get()), FreeImage_GetDotsPerMeterX(theirs.get()));
  // The colour type of a 32-bit picture depends on its alpha values: the
  // same pixels first, as the bands write them.
  std::memset(FreeImage_GetBits(ours.get()), 0, size_t{FreeImage_GetPitch(ours.get())} * FreeImage_GetHeight(ours.get()));
  EXPECT_EQ(FreeImage_GetColorType(ours.get()), FreeImage_GetColorType(theirs.get()));
  const unsigned colours = FreeImage_GetColorsUsed(theirs.get());
  ASSERT_EQ(FreeImage_GetColorsUsed(ours.get()), colours);
  if (colours) {
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(ours.get()), FreeImage_GetPalette(theirs.get()), colours * 4), 0);
  }
}

// Its pixels are its own: a clone and a view see what was written, and the
// clone keeps it once the bitmap is unloaded.
TEST_P(UnfilledBitmap, ItsPixelsOutliveNeitherItsCloneNorItsViews) {
  const Shape s = GetParam();
  Bitmap ours = allocateUnfilledBitmap(s.width, s.height, s.bpp);
  ASSERT_TRUE(ours);
  const unsigned line = FreeImage_GetLine(ours.get());
  for (int y = 0; y < s.height; ++y) std::memset(FreeImage_GetScanLine(ours.get(), y), y + 1, line);
  FIBITMAP* view = FreeImage_CreateView(ours.get(), 0, 0, static_cast<unsigned>(s.width), 1);
  ASSERT_TRUE(view);
  EXPECT_EQ(FreeImage_GetScanLine(view, 0)[0], static_cast<BYTE>(s.height)) << "the view's row is the top one";
  FreeImage_Unload(view);
  ImagePtr clone(FreeImage_Clone(ours.get()));
  ours.reset();
  ASSERT_TRUE(clone);
  for (int y = 0; y < s.height; ++y) EXPECT_EQ(FreeImage_GetScanLine(clone.get(), y)[line - 1], y + 1) << y;
}

// clang-format off
constexpr Shape kShapes[] = {{1, 1, 8}, {7, 3, 8}, {5, 4, 24}, {33, 2, 32}};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Shapes, UnfilledBitmap, ::testing::ValuesIn(kShapes), [](const auto& info) {
  const Shape& s = info.param;
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" + std::to_string(s.bpp);
});

}  // namespace
}  // namespace tarvex
