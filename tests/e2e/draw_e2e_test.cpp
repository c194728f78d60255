// Frames and watermarks through the built program: the lines it prints, its
// exit status and the pixels of the JPEG it writes.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::TempDir;

struct Unload {
  void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

struct Rgb {
  int red, green, blue;
};

// Whether `c` is within JPEG's error of `expected`.
testing::AssertionResult near(const Rgb& c, const Rgb& expected, int tolerance = 24) {
  if (std::abs(c.red - expected.red) <= tolerance && std::abs(c.green - expected.green) <= tolerance &&
      std::abs(c.blue - expected.blue) <= tolerance)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "(" << c.red << "," << c.green << "," << c.blue << ") is not near ("
                                     << expected.red << "," << expected.green << "," << expected.blue << ")";
}

constexpr Rgb kGrey{128, 128, 128}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

class DrawE2e : public testing::Test {
 protected:
  static void SetUpTestSuite() { FreeImage_Initialise(); }

  // A grey 24-bit bitmap of the given size.
  std::string makeInput(int width, int height) {
    test::BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixel = [](int, int) { return 0xFF808080u; };
    const fs::path path = dir / "photo.bmp";
    test::writeBmp(path, spec);
    return path.string();
  }

  RunResult convert(const std::vector<std::string>& options, int width = 200, int height = 100) {
    std::vector<std::string> args{"-q", "-i", makeInput(width, height), "--jpg-quality=100"};
    args.insert(args.end(), options.begin(), options.end());
    return test::runProgram(args, home);
  }

  Bitmap output() const {
    return Bitmap(FreeImage_Load(FIF_JPEG, (dir / "photo.jpg").c_str(), 0));
  }

  static Rgb at(FIBITMAP* dib, int x, int y) {
    RGBQUAD c;
    FreeImage_GetPixelColor(dib, x, FreeImage_GetHeight(dib) - 1 - y, &c);
    return {c.rgbRed, c.rgbGreen, c.rgbBlue};
  }

  // A 100 x 20 picture for the image watermark, all red.
  std::string writeMark() {
    Bitmap mark(FreeImage_Allocate(100, 20, 24));
    RGBQUAD red{0, 0, 255, 0};
    FreeImage_FillBackground(mark.get(), &red);
    const std::string path = (dir / "mark.png").string();
    EXPECT_TRUE(FreeImage_Save(FIF_PNG, mark.get(), path.c_str(), 0));
    return path;
  }

  TempDir home;
  TempDir dir;
};

TEST_F(DrawE2e, FrameOfFourColoursOverTheEdges) {
  RunResult r = convert({"--fr-solid-left=10", "--fr-solid-right=10", "--fr-solid-top=10", "--fr-solid-bottom=10",
                         "--fr-solid-top-color=FF0000", "--fr-solid-right-color=00FF00",
                         "--fr-solid-bottom-color=0000FF", "--fr-solid-left-color=FFFF00"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  Bitmap out = output();
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetWidth(out.get()), 200u);
  EXPECT_EQ(FreeImage_GetHeight(out.get()), 100u);
  EXPECT_TRUE(near(at(out.get(), 100, 4), kRed));
  EXPECT_TRUE(near(at(out.get(), 196, 50), kGreen));
  EXPECT_TRUE(near(at(out.get(), 100, 96), kBlue));
  EXPECT_TRUE(near(at(out.get(), 4, 50), kYellow));
  EXPECT_TRUE(near(at(out.get(), 100, 50), kGrey, 4));
}

TEST_F(DrawE2e, OnlyTheLeftWidthAndHalfOpacity) {
  RunResult r = convert({"--fr-solid-left=10", "--fr-solid-left-color=FFFF00", "--fr-solid-opacity=128"});
  ASSERT_EQ(r.status, 0) << r.out;
  Bitmap out = output();
  EXPECT_TRUE(near(at(out.get(), 4, 50), {191, 191, 64}, 12));
  EXPECT_TRUE(near(at(out.get(), 100, 4), kGrey, 4));
}

TEST_F(DrawE2e, PictureWatermarkAtBottomRightWithItsOffsets) {
  RunResult r = convert({"--wm-image=" + writeMark()}, 800, 600);
  ASSERT_EQ(r.status, 0) << r.out;
  Bitmap out = output();
  ASSERT_TRUE(out);
  EXPECT_TRUE(near(at(out.get(), 695, 575), kRed));   // the block spans (690, 570) to (789, 589)
  EXPECT_TRUE(near(at(out.get(), 785, 585), kRed));
  EXPECT_TRUE(near(at(out.get(), 680, 575), kGrey));
  EXPECT_TRUE(near(at(out.get(), 795, 595), kGrey));
}

TEST_F(DrawE2e, WatermarkInsideTheFrameAndGreyscale) {
  RunResult r = convert({"--wm-image=" + writeMark(), "--wm-image-boundary=FRAME", "--wm-image-greyscale=1",
                         "--fr-solid-left=20", "--fr-solid-right=20", "--fr-solid-top=20", "--fr-solid-bottom=20",
                         "--fr-solid-left-color=FFFFFF", "--fr-solid-right-color=FFFFFF",
                         "--fr-solid-top-color=FFFFFF", "--fr-solid-bottom-color=FFFFFF"},
                        800, 600);
  ASSERT_EQ(r.status, 0) << r.out;
  Bitmap out = output();
  EXPECT_TRUE(near(at(out.get(), 675, 555), {76, 76, 76}));  // the block spans (670, 550) to (769, 569)
  EXPECT_TRUE(near(at(out.get(), 775, 555), kGrey));
  EXPECT_TRUE(near(at(out.get(), 790, 590), {255, 255, 255}));
}

TEST_F(DrawE2e, TextWatermarkBlockInItsBackColour) {
  RunResult r = convert({"--wm-text=Hello%EOL%World", "--wm-font=Arial", "--wm-back-color=0000FF",
                         "--wm-back-opacity=255", "--wm-text-position=TOPLEFT"});
  ASSERT_EQ(r.status, 0) << r.out;
  Bitmap out = output();
  EXPECT_TRUE(near(at(out.get(), 12, 12), kBlue));
  EXPECT_TRUE(near(at(out.get(), 12, 50), kBlue));  // two lines of 14 points reach below y = 40
  EXPECT_TRUE(near(at(out.get(), 5, 5), kGrey));
  EXPECT_TRUE(near(at(out.get(), 190, 90), kGrey));
}

TEST_F(DrawE2e, WatermarkThatDoesNotFitIsDroppedAndTheFileConverts) {
  RunResult r = convert({"--wm-image=" + writeMark(), "--wm-image-position=TOPLEFT", "--wm-image-x-offset=-50"});
  ASSERT_EQ(r.status, 0) << r.out;
  Bitmap out = output();
  for (int x : {5, 40, 120, 190}) EXPECT_TRUE(near(at(out.get(), x, 20), kGrey, 4)) << x;
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> options;
  const char* line;
};

TEST_F(DrawE2e, UnusableFontOrPictureStopsTheRun) {
  test::writeFile(dir / "empty.png", "");
  const ErrorCase cases[] = {
      {"unknown family", {"--wm-text=Hi", "--wm-font=No Such Family 4711"}, "Error: Invalid watermark font"},
      {"missing picture", {"--wm-image=" + (dir / "missing.png").string()}, "Error: Invalid watermark image"},
      {"empty picture", {"--wm-image=" + (dir / "empty.png").string()}, "Error: Invalid watermark image"},
  };
  for (const ErrorCase& c : cases) {
    fs::remove(dir / "photo.jpg");
    RunResult r = convert(c.options);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.lines(), std::vector<std::string>{c.line}) << c.name;
    EXPECT_FALSE(fs::exists(dir / "photo.jpg")) << c.name;
  }
}

}  // namespace
}  // namespace tarvex
