// The bounds on the pictures rotation and resize make: worked out before
// FreeImage is called, and never looser than what FreeImage really makes.
#include "engine/size_bounds.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/stages/stages.h"
#include "engine/run/run.h"
#include "support/pixels.h"

namespace tarvex {
namespace {

using test::Bitmap;

struct TurnCase {
  int width, height;
};

class RotatedCanvasTest : public testing::TestWithParam<TurnCase> {};

// The canvas covers the picture FreeImage_Rotate returns, for every kind of angle.
TEST_P(RotatedCanvasTest, CoversWhatFreeImageMakes) {
  const TurnCase c = GetParam();
  Bitmap picture{FreeImage_Allocate(c.width, c.height, 24)};
  for (int angle : {1, 30, 37, 44, 45, 46, 89, 90, 91, 135, 136, 180, 225, 226, 270, 314, 315, 316, 359}) {
    Bitmap turned{FreeImage_Rotate(picture.get(), angle, nullptr)};
    ASSERT_TRUE(turned) << angle;
    const PictureSize canvas = rotatedCanvas({c.width, c.height}, angle);
    const std::int64_t width = FreeImage_GetWidth(turned.get()), height = FreeImage_GetHeight(turned.get());
    EXPECT_GE(canvas.width, width) << angle;
    EXPECT_GE(canvas.height, height) << angle;
    EXPECT_LE(canvas.width * canvas.height, 2 * (width + 2) * (height + 2)) << angle;  // not far above it
    if (angle % 90 == 0) {
      EXPECT_EQ(canvas.width, width) << angle;
      EXPECT_EQ(canvas.height, height) << angle;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RotatedCanvasTest,
                         testing::Values(TurnCase{64, 48}, TurnCase{1, 300}, TurnCase{300, 1}, TurnCase{301, 17}));

TEST(OutputSizeBounds, SidesAndPixelsAgainstTheBudget) {
  RunPlan plan;
  FileJob job;
  job.inputPixels = 3072;
  EXPECT_TRUE(checkOutputSize(job, "resized", {kMaxOutputSide, 1}));
  EXPECT_TRUE(checkOutputSize(job, "resized", {16000, 16000}));
  EXPECT_TRUE(job.failureReason.empty());
  EXPECT_FALSE(checkOutputSize(job, "resized", {kMaxOutputSide + 1, 1}));
  EXPECT_EQ(job.failureReason, "the resized picture would be 65501 x 1 pixels, more than 65500 pixels on a side");
  job.failureReason.clear();
  EXPECT_FALSE(checkOutputSize(job, "rotated", {16001, 16000}));
  EXPECT_EQ(job.failureReason,
            "the rotated picture would be 16001 x 16000 pixels, more than the 256000000 pixels allowed");
  // A large loaded picture may become twice its size.
  job.inputPixels = 60000ll * 60000;
  EXPECT_EQ(pixelBudget(job.inputPixels), 2 * 60000ll * 60000);
  EXPECT_TRUE(checkOutputSize(job, "rotated", {65500, 65500}));
}

struct ResizeCase {
  const char* name;
  int width, height;
  Small unit;  // 0 pixels, 1 percent
  bool keepAspect;
  int resultWidth, resultHeight;  // 0: the file fails
};

class ResizeBoundTest : public testing::TestWithParam<ResizeCase> {};

// FreeImage's rescale runs at the bounds and just inside them; beyond them
// the stage fails with its reason before anything is allocated.
TEST_P(ResizeBoundTest, RescalesUpToTheBoundAndRefusesBeyond) {
  const ResizeCase& c = GetParam();
  ConversionSettings s;
  s.doImageResize = 1;
  s.imageWidth = c.width;
  s.imageHeight = c.height;
  s.imageWidthUnit = s.imageHeightUnit = c.unit;
  s.keepAspectRatio = c.keepAspect;
  RunPlan plan;
  FileJob job;
  job.inputPixels = 64 * 48;
  tarvex::Run run;
  StageContext context{s, plan, job, 0, 0, run};
  Bitmap out = resizeStage(Bitmap(FreeImage_Allocate(64, 48, 24)), context);
  if (c.resultWidth == 0) {
    EXPECT_FALSE(out);
    EXPECT_NE(job.failureReason.find("the resized picture would be"), std::string::npos) << job.failureReason;
    return;
  }
  ASSERT_TRUE(out);
  EXPECT_EQ(FreeImage_GetWidth(out.get()), static_cast<unsigned>(c.resultWidth));
  EXPECT_EQ(FreeImage_GetHeight(out.get()), static_cast<unsigned>(c.resultHeight));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ResizeBoundTest,
    testing::Values(ResizeCase{"WidestRow", 65500, 1, 0, false, 65500, 1},
                    ResizeCase{"TallestColumn", 1, 65500, 0, false, 1, 65500},
                    ResizeCase{"WideBand", 65500, 64, 0, false, 65500, 64},
                    ResizeCase{"TallBand", 64, 65500, 0, false, 64, 65500},
                    ResizeCase{"RowTooWide", 65501, 1, 0, false, 0, 0},
                    ResizeCase{"ColumnFarTooTall", 1, 1100000000, 0, false, 0, 0},
                    ResizeCase{"RowFarTooWide", 600000000, 1, 0, false, 0, 0},
                    ResizeCase{"OverTheBudget", 16001, 16000, 0, false, 0, 0},
                    ResizeCase{"PercentOverTheSide", 102400, 100, 1, false, 0, 0},
                    ResizeCase{"PercentAtTheSide", 102343, 100, 1, false, 65500, 48},
                    ResizeCase{"KeepAspectOverTheBudget", 65500, 1, 0, true, 0, 0}),
    [](const testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST(OutputSizeBounds, RotationBeyondTheBoundsFailsTheFile) {
  ConversionSettings s;
  s.doImageRotation = 1;
  s.imageRotation = 45;
  RunPlan plan;
  FileJob job;
  job.inputPixels = 50000ll * 40;
  tarvex::Run run;
  StageContext context{s, plan, job, 0, 0, run};
  Bitmap out = rotateStage(Bitmap(FreeImage_Allocate(50000, 40, 24)), context);
  EXPECT_FALSE(out);  // about 35400 x 35400
  EXPECT_NE(job.failureReason.find("the rotated picture would be"), std::string::npos) << job.failureReason;
}

}  // namespace
}  // namespace tarvex
