#include <gtest/gtest.h>

#include "core/formats.h"
#include "core/settings.h"

namespace tarvex {
namespace {

class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buildOutputFormats();
    buildInputFormats();
    rebuildInputFileExtensions();
  }
};

TEST_F(FormatsTest, RegistryHoldsEveryFormatInCreationOrder) {
  ASSERT_EQ(formats().outputs.size(), 20u);
  EXPECT_EQ(formats().outputs.front().key, "bmp");
  EXPECT_EQ(formats().outputs.back().key, "xpm");
  EXPECT_EQ(outputFormatId("jpg"), 2);
  EXPECT_EQ(outputFormatId("webp"), 35);
  EXPECT_EQ(outputFormatId("nope"), -1);
  EXPECT_EQ(findOutputFormat("tiff")->bitDepths, (std::vector<int>{1, 4, 8, 24, 32, 48, 96}));
  // Building again gives the same records.
  buildOutputFormats();
  EXPECT_EQ(formats().outputs.size(), 20u);
}

TEST_F(FormatsTest, InputGroupsShareTheirFormatKeyAndDescription) {
  EXPECT_EQ(findInputFormat("dib")->formatKey, "bmp");
  EXPECT_EQ(findInputFormat("dib")->description, "Windows or OS/2 Bitmap");
  EXPECT_EQ(findInputFormat("apm")->formatKey, "wmf");
  EXPECT_EQ(findInputFormat("apm")->description, "Aldus Placeable Metafile");
  EXPECT_EQ(findInputFormat("rwl")->formatKey, "raw");
  EXPECT_EQ(findInputFormat("3fr")->formatKey, "raw");
  EXPECT_EQ(findInputFormat("kdc")->description, "Kodak Camera RAW Image");
  EXPECT_EQ(findInputFormat("tif")->formatKey, "tiff");
  EXPECT_EQ(findInputFormat("BMP"), nullptr);
}

TEST_F(FormatsTest, InputFileExtensionsAreTheOfferedGroup) {
  EXPECT_EQ(formats().inputFileExtensions, (std::vector<std::string>{"bmp", "rle", "dib"}));
}

TEST_F(FormatsTest, OnlyJpgIsOfferedExactly) {
  EXPECT_TRUE(isOfferedOutputFormat("jpg"));
  for (const char* key : {"JPG", "png", "", "jpg "}) EXPECT_FALSE(isOfferedOutputFormat(key)) << key;
}

struct DepthCase {
  const char* key;
  int bpp;
  bool valid;
};

class BitDepthTest : public ::testing::TestWithParam<DepthCase> {
 protected:
  void SetUp() override { buildOutputFormats(); }
};

TEST_P(BitDepthTest, ChecksTheFormatsList) {
  EXPECT_EQ(isValidBitDepth(GetParam().key, GetParam().bpp), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Depths, BitDepthTest,
                         ::testing::Values(DepthCase{"jpg", 0, true}, DepthCase{"jpg", 8, true},
                                           DepthCase{"jpg", 24, true}, DepthCase{"jpg", 32, false},
                                           DepthCase{"jpg", 2, false}, DepthCase{"png", 48, true},
                                           DepthCase{"png", 16, false}, DepthCase{"exr", 96, true},
                                           DepthCase{"nope", 8, false}, DepthCase{"nope", 0, true}));

}  // namespace
}  // namespace tarvex
