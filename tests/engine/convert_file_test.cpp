// Each file of a run: bitmaps of every depth and palette load and come out
// as a JPEG of the automatic depth.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/pipeline.h"
#include "engine/run/run_plan.h"
#include "support/bmp_fixture.h"
#include "support/fresh_run.h"
#include "support/program.h"
#include "test_images.h"
#include "persist/session.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::BmpCompression;
using test::BmpSpec;
using test::ImagePtr;
using test::TempDir;

// A bitmap description; the fields left out keep their defaults.
BmpSpec bmp(int width, int height, int bitCount = 24, BmpCompression compression = BmpCompression::None,
            bool topDown = false, test::BmpMasks masks = test::kMasks555) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bitCount = bitCount;
  spec.compression = compression;
  spec.topDown = topDown;
  spec.masks = masks;
  return spec;
}

ImagePtr loadJpeg(const fs::path& path) { return ImagePtr(FreeImage_Load(FIF_JPEG, path.c_str(), 0)); }

// One file converted on its own, the way a run converts each of its files.
class ConvertFileFixture : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path in = dir / "in";
  fs::path out = dir / "out";

  void SetUp() override {
    test::startFreshRun();
    fs::create_directories(in);
    fs::create_directories(out);
  }
  // A jpg run with automatic depth, with the settings as they are now.
  FileJob convert(const std::string& path) const {
    FileJob job;
    job.inputPath = path;
    return convertFile(test::planOf(settings(), "jpg", out.string() + "/"), job);
  }
  std::string addBitmap(const std::string& name, BmpSpec spec = {}) {
    fs::path path = in / name;
    test::writeBmp(path, spec);
    return path.string();
  }
};

struct LoadCase {
  const char* name;
  BmpSpec spec;
  unsigned jpegBpp;  // 24 for colour, 8 for a one-component greyscale file
};

// clang-format off
const LoadCase kLoadCases[] = {
  {"OneBit",     bmp(9,  5, 1),                                                          24},
  {"FourBitRle", bmp(10, 6, 4,  BmpCompression::Rle4),                                   24},
  {"EightBit",   bmp(7,  4, 8),                                                          24},
  {"Sixteen555", bmp(6,  3, 16),                                                         24},
  {"Sixteen565", bmp(6,  3, 16, BmpCompression::BitFields, false, test::kMasks565),      24},
  {"TwentyFour", bmp(11, 7, 24),                                                         24},
  {"ThirtyTwo",  bmp(5,  5, 32),                                                         24},
  {"TopDown",    bmp(5,  4, 24, BmpCompression::None, true),                             24},
};
// clang-format on

class ConvertFileTest : public ConvertFileFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ConvertFileTest, LoadsEveryDepthAndWritesAJpeg) {
  const LoadCase& c = GetParam();
  const FileJob job = convert(addBitmap("picture.bmp", c.spec));
  ASSERT_TRUE(job.converted);
  EXPECT_EQ(job.inputDepth, c.spec.bitCount);
  EXPECT_EQ(job.outputPath, (out / "picture.jpg").string());
  EXPECT_EQ(job.nameWidth, c.spec.width);
  EXPECT_EQ(job.nameHeight, c.spec.height);
  EXPECT_TRUE(job.failureReason.empty());
  ImagePtr written = loadJpeg(job.outputPath);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(written.get()), static_cast<unsigned>(c.spec.width));
  EXPECT_EQ(FreeImage_GetHeight(written.get()), static_cast<unsigned>(c.spec.height));
  EXPECT_EQ(FreeImage_GetBPP(written.get()), c.jpegBpp);
}

INSTANTIATE_TEST_SUITE_P(Depths, ConvertFileTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvertFileFixture, GreyAndColourPalettesGetTheirOwnAutomaticDepth) {
  struct Case {
    const char* name;
    test::Palette palette;
    unsigned jpegBpp;
  };
  const Case cases[] = {{"grey.bmp", test::Palette::GreyRamp, 8}, {"colour.bmp", test::Palette::Colour, 24}};
  for (const Case& c : cases) {
    ImagePtr picture(test::makePaletteImage(8, c.palette));
    ASSERT_TRUE(FreeImage_Save(FIF_BMP, picture.get(), (in / c.name).c_str(), 0));
    const FileJob job = convert((in / c.name).string());
    ASSERT_TRUE(job.converted) << c.name;
    EXPECT_EQ(job.targetDepth, static_cast<int>(c.jpegBpp)) << c.name;
    ImagePtr written = loadJpeg(job.outputPath);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(written.get()), c.jpegBpp) << c.name;
  }
}

}  // namespace
}  // namespace tarvex
