// The FreeImage the program links: the BMP, JPEG and PNG plugins only, every
// format still under its own FREE_IMAGE_FORMAT number.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

class FreeImagePlugins : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FreeImage_Initialise(FALSE); }
};

bool used(FREE_IMAGE_FORMAT format) { return format == FIF_BMP || format == FIF_JPEG || format == FIF_PNG; }

TEST_F(FreeImagePlugins, OnlyBmpJpegAndPngReadAndWrite) {
  ASSERT_EQ(FreeImage_GetFIFCount(), FIF_JXR + 1);
  for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
    auto format = static_cast<FREE_IMAGE_FORMAT>(i);
    EXPECT_EQ(FreeImage_FIFSupportsReading(format) != 0, used(format)) << i;
    EXPECT_EQ(FreeImage_FIFSupportsWriting(format) != 0, used(format)) << i;
  }
}

struct NamedFormat {
  FREE_IMAGE_FORMAT format;
  const char* name;
  const char* file;
};

// A stand-in that lost its place would move every format after it.
TEST_F(FreeImagePlugins, EveryFormatKeepsItsNumberAndName) {
  const NamedFormat formats[] = {
      {FIF_BMP, "BMP", "a.bmp"},    {FIF_ICO, "ICO", "a.ico"},   {FIF_JPEG, "JPEG", "a.jpg"},
      {FIF_PBM, "PBM", "a.pbm"},    {FIF_PNG, "PNG", "a.png"},   {FIF_PPMRAW, "PPMRAW", nullptr},
      {FIF_TIFF, "TIFF", "a.tif"},  {FIF_GIF, "GIF", "a.gif"},   {FIF_EXR, "EXR", "a.exr"},
      {FIF_RAW, "RAW", "a.nef"},    {FIF_WEBP, "WEBP", "a.webp"}, {FIF_JXR, "JXR", "a.jxr"},
  };
  for (const NamedFormat& f : formats) {
    EXPECT_EQ(FreeImage_GetFIFFromFormat(f.name), f.format) << f.name;
    EXPECT_STREQ(FreeImage_GetFormatFromFIF(f.format), f.name);
    if (f.file) {
      EXPECT_EQ(FreeImage_GetFIFFromFilename(f.file), f.format) << f.file;
    }
  }
}

// An unused format is not even recognised: a TIFF header is no known file.
TEST_F(FreeImagePlugins, AnUnusedFormatIsNotRecognised) {
  BYTE tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  FIMEMORY* memory = FreeImage_OpenMemory(tiff, sizeof tiff);
  EXPECT_EQ(FreeImage_GetFileTypeFromMemory(memory, 0), FIF_UNKNOWN);
  EXPECT_EQ(FreeImage_LoadFromMemory(FIF_TIFF, memory, 0), nullptr);
  FreeImage_CloseMemory(memory);
}

}  // namespace
}  // namespace tarvex
