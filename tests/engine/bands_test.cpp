// The stages that run large pictures in bands give the very bitmap of the one
// FreeImage call they stand for: header, palette, resolution, metadata and
// every byte of every row, at every depth they meet.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/pool/bands.h"
#include "engine/run/run.h"
#include "engine/stages/stages.h"
#include "support/pixels.h"
#include "support/same_bitmap.h"

namespace tarvex {
namespace {

using test::Bitmap;
using test::expectSameBitmap;

// Above the band limit, with a width whose rows need padding at every depth.
constexpr int kWidth = 1101, kHeight = 960;
static_assert(1ull * kWidth * kHeight >= kBandedMinPixels);

// A picture of noise at `depth`: random palette entries below 16 bits, 5-6-5
// masks at 16, a resolution of its own and a comment, so that a band that
// loses any of them shows.
Bitmap noisePicture(int depth, int width = kWidth, int height = kHeight) {
  unsigned red = depth == 16 ? FI16_565_RED_MASK : 0, green = depth == 16 ? FI16_565_GREEN_MASK : 0,
           blue = depth == 16 ? FI16_565_BLUE_MASK : 0;
  Bitmap image{FreeImage_Allocate(width, height, depth, red, green, blue)};
  unsigned seed = 4711u + static_cast<unsigned>(depth);
  auto next = [&seed] { return static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 16); };
  for (unsigned i = 0; i < FreeImage_GetColorsUsed(image.get()); ++i)
    FreeImage_GetPalette(image.get())[i] = RGBQUAD{next(), next(), next(), 0};
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(image.get(), y);
    for (unsigned x = 0; x < FreeImage_GetLine(image.get()); ++x) row[x] = next();
  }
  FreeImage_SetDotsPerMeterX(image.get(), 3780);
  FreeImage_SetDotsPerMeterY(image.get(), 5906);
  FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, image.get(), "Comment", "banded");
  return image;
}

// A stage with its settings, and the single FreeImage call it stands for.
struct BandCase {
  const char* name;
  Stage stage;
  void (*setUp)(ConversionSettings&, RunPlan&);
  FIBITMAP* (*reference)(FIBITMAP*);  // does not take ownership
  std::vector<int> depths;
};

struct BandParam {
  const BandCase* stage;
  int depth;
};

FIBITMAP* to24(FIBITMAP* image) { return FreeImage_ConvertTo24Bits(image); }
// What a stage that needs true colour hands FreeImage: 24 bits unless 24 or 32 already.
FIBITMAP* trueColour(FIBITMAP* image) {
  unsigned depth = FreeImage_GetBPP(image);
  return depth == 24 || depth == 32 ? FreeImage_Clone(image) : to24(image);
}
FIBITMAP* rotated(FIBITMAP* image, int angle) {
  Bitmap colour{trueColour(image)};
  RGBQUAD black{0, 0, 0, 0};
  return FreeImage_Rotate(colour.get(), angle, &black);
}
FIBITMAP* flipped(FIBITMAP* image, bool horizontal, bool vertical) {
  FIBITMAP* copy = FreeImage_Clone(image);
  if (horizontal) FreeImage_FlipHorizontal(copy);
  if (vertical) FreeImage_FlipVertical(copy);
  return copy;
}
FIBITMAP* adjusted(FIBITMAP* image) {
  unsigned depth = FreeImage_GetBPP(image);
  FIBITMAP* copy = depth == 8 || depth == 24 || depth == 32 ? FreeImage_Clone(image) : to24(image);
  FreeImage_AdjustColors(copy, 12, -20, 1.5, TRUE);
  return copy;
}

void turn(ConversionSettings& s, int angle) {
  s.doImageRotation = 1;
  s.imageRotation = angle;
  s.imageRotationType = 0;
  s.imageRotationBackColor = "000000";
}
void outputDepth(RunPlan& plan, int depth, const char* format) {
  plan.autoDepth = false;
  plan.targetDepth = depth;
  plan.formatKey = format;
}

const std::vector<int> kAllDepths{1, 4, 8, 16, 24, 32};

// clang-format off
const BandCase kBandCases[] = {
  {"greyscale",    greyscaleStage, [](ConversionSettings& s, RunPlan&) { s.doImageGreyscale = 1; },
                   [](FIBITMAP* i) { return FreeImage_ConvertToGreyscale(i); }, kAllDepths},
  {"threshold",    thresholdStage, [](ConversionSettings& s, RunPlan&) { s.doImageThreshold = 1; s.imageThreshold = 100; },
                   [](FIBITMAP* i) { return FreeImage_Threshold(i, 100); }, kAllDepths},
  {"flipLeftRight", flipStage,     [](ConversionSettings& s, RunPlan&) { s.doImageFlipHorizontal = 1; },
                   [](FIBITMAP* i) { return flipped(i, true, false); }, kAllDepths},
  {"flipTopBottom", flipStage,     [](ConversionSettings& s, RunPlan&) { s.doImageFlipVertical = 1; },
                   [](FIBITMAP* i) { return flipped(i, false, true); }, kAllDepths},
  {"adjust",       adjustStage,    [](ConversionSettings& s, RunPlan&) {
                     s.doImageColorCorrection = 1; s.imageBrightness = 12; s.imageContrast = -20;
                     s.imageGamma = 1.5; s.imageInvert = 1; },
                   adjusted, kAllDepths},
  {"rotate90",     rotateStage,    [](ConversionSettings& s, RunPlan&) { turn(s, 90); },
                   [](FIBITMAP* i) { return rotated(i, 90); }, {8, 24, 32}},
  {"rotate180",    rotateStage,    [](ConversionSettings& s, RunPlan&) { turn(s, 180); },
                   [](FIBITMAP* i) { return rotated(i, 180); }, {8, 24, 32}},
  {"rotate270",    rotateStage,    [](ConversionSettings& s, RunPlan&) { turn(s, 270); },
                   [](FIBITMAP* i) { return rotated(i, 270); }, {8, 24, 32}},
  {"output24",     outputDepthStage, [](ConversionSettings&, RunPlan& r) { outputDepth(r, 24, "jpg"); },
                   to24, {1, 4, 8, 16, 32}},
  {"output8Grey",  outputDepthStage, [](ConversionSettings&, RunPlan& r) { outputDepth(r, 8, "jpg"); },
                   [](FIBITMAP* i) { return FreeImage_GetBPP(i) <= 8 ? FreeImage_ConvertToGreyscale(i) : FreeImage_ConvertTo8Bits(i); },
                   {4, 8, 16, 24, 32}},
  {"output32",     outputDepthStage, [](ConversionSettings&, RunPlan& r) { outputDepth(r, 32, "bmp"); },
                   [](FIBITMAP* i) { return FreeImage_ConvertTo32Bits(i); }, {8, 24}},
  {"output16",     outputDepthStage, [](ConversionSettings&, RunPlan& r) { outputDepth(r, 16, "bmp"); },
                   [](FIBITMAP* i) { return FreeImage_ConvertTo16Bits565(i); }, {8, 24, 32}},
  {"output96",     outputDepthStage, [](ConversionSettings&, RunPlan& r) { outputDepth(r, 96, "exr"); },
                   [](FIBITMAP* i) { return FreeImage_ConvertToRGBF(i); }, {24}},
  {"output48",     outputDepthStage, [](ConversionSettings&, RunPlan& r) { outputDepth(r, 48, "png"); },
                   [](FIBITMAP* i) { return FreeImage_ConvertToRGB16(i); }, {24}},
  {"output4",      outputDepthStage, [](ConversionSettings&, RunPlan& r) { outputDepth(r, 4, "bmp"); },
                   [](FIBITMAP* i) { return FreeImage_ConvertTo4Bits(i); }, {8, 24}},
};
// clang-format on

std::vector<BandParam> allBandCases() {
  std::vector<BandParam> params;
  for (const BandCase& c : kBandCases)
    for (int depth : c.depths) params.push_back({&c, depth});
  return params;
}

class BandedStageTest : public ::testing::TestWithParam<BandParam> {
 protected:
  // Bands on several threads even where the machine has one processor.
  static void SetUpTestSuite() { setenv("TARVEX_THREADS", "3", 1); }
};

TEST_P(BandedStageTest, GivesTheBitmapOfTheSingleCall) {
  const BandParam& p = GetParam();
  ASSERT_GE(bandThreads(), 2u);
  ConversionSettings settings;
  RunPlan plan;
  FileJob job;
  p.stage->setUp(settings, plan);
  tarvex::Run run;
  StageContext context{settings, plan, job, 0, 0, run};
  Bitmap source = noisePicture(p.depth);
  Bitmap expected{p.stage->reference(source.get())};
  Bitmap actual = p.stage->stage(Bitmap(FreeImage_Clone(source.get())), context);
  expectSameBitmap(expected.get(), actual.get());
}

INSTANTIATE_TEST_SUITE_P(Stages, BandedStageTest, ::testing::ValuesIn(allBandCases()),
                         [](const ::testing::TestParamInfo<BandParam>& info) {
                           return std::string(info.param.stage->name) + "_" + std::to_string(info.param.depth);
                         });

// A turned picture's rows are written, not cleared first: their padding must
// still be zero, or a format that stores it (BMP) would write stray bytes.
TEST_F(BandedStageTest, TurnedRowsEndInZeroPadding) {
  ConversionSettings settings;
  RunPlan plan;
  FileJob job;
  turn(settings, 90);
  tarvex::Run run;
  StageContext context{settings, plan, job, 0, 0, run};
  for (int round = 0; round < 3; ++round) {
    // Memory just freed and full of ones is what the next picture may get
    // (once a large block has been freed, blocks of its size are reused).
    std::vector<BYTE>(kWidth * 1001 * 4).swap(*std::make_unique<std::vector<BYTE>>());
    {
      std::vector<BYTE> source(kWidth * 1001 * 3 + 4096, 0xFF), result(kWidth * 1001 * 3 + 4096, 0xFF);
    }
    Bitmap turned = rotateStage(noisePicture(24, kWidth, 1001), context);
    ASSERT_TRUE(turned);
    const unsigned line = FreeImage_GetLine(turned.get()), pitch = FreeImage_GetPitch(turned.get());
    ASSERT_LT(line, pitch) << "the turned rows have padding";
    for (unsigned y = 0; y < FreeImage_GetHeight(turned.get()); ++y)
      for (unsigned i = line; i < pitch; ++i) ASSERT_EQ(FreeImage_GetScanLine(turned.get(), static_cast<int>(y))[i], 0);
  }
}

// ---- the pool -------------------------------------------------------------

class BandPoolTest : public ::testing::Test {
 protected:
  // Set before the pool is made: every helper joins, busy machine or not.
  static void SetUpTestSuite() { setenv("TARVEX_THREADS", "3", 1); }
  BandPool pool_{3};
};

TEST_F(BandPoolTest, EveryRowIsWorkedOnceAcrossRepeatedCalls) {
  for (int count : {1, 15, 17, 1000, 4099}) {
    std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
    for (int round = 0; round < 3; ++round)
      ASSERT_TRUE(forEachBand(pool_, count, [&](int first, int end) {
        for (int row = first; row < end; ++row) visits[static_cast<size_t>(row)]++;
        return first < end;
      }));
    for (int row = 0; row < count; ++row) ASSERT_EQ(visits[static_cast<size_t>(row)].load(), 3) << count << ":" << row;
  }
  EXPECT_TRUE(forEachBand(pool_, 0, [](int, int) { return false; }));
}

TEST_F(BandPoolTest, AFailedBandFailsTheCallAndTheNextCallStillWorks) {
  EXPECT_FALSE(forEachBand(pool_, 4000, [](int first, int end) { return !(first <= 2500 && 2500 < end); }));
  std::atomic<int> rows{0};
  EXPECT_TRUE(forEachBand(pool_, 4000, [&](int first, int end) {
    rows += end - first;
    return true;
  }));
  EXPECT_EQ(rows.load(), 4000);
}

TEST_F(BandPoolTest, ABandThatAsksForBandsGetsThemOnItsOwnThread) {
  std::atomic<int> rows{0};
  EXPECT_TRUE(forEachBand(pool_, 200, [&](int first, int end) {
    return forEachBand(pool_, end - first, [&](int a, int b) {
      rows += b - a;
      return true;
    });
  }));
  EXPECT_EQ(rows.load(), 200);
}

// Bands that each wait until bands of the same call run on `threads`
// threads at once: true when they did, false when the call stayed on fewer.
class Meeting {
 public:
  explicit Meeting(unsigned threads) : threads_(threads) {}
  bool join() {
    std::unique_lock<std::mutex> guard(lock_);
    seen_.insert(std::this_thread::get_id());
    met_.notify_all();
    // Bounded only so that a pool that never lends a helper fails the test
    // instead of hanging it.
    return met_.wait_for(guard, std::chrono::seconds(60), [&] { return seen_.size() >= threads_; });
  }
  std::size_t threadsSeen() {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_.size();
  }

 private:
  const unsigned threads_;
  std::mutex lock_;
  std::condition_variable met_;
  std::set<std::thread::id> seen_;
};

// A preview beside a conversion: while one run's bands hold all its helpers,
// another run's bands get helpers of their own, and a run of one thread
// keeps its bands on the calling thread.
TEST_F(BandPoolTest, EachRunLendsItsOwnHelpers) {
  Meeting holding(3);
  std::atomic<bool> release{false};
  std::thread conversion([&] {
    forEachBand(pool_, 3 * 16, [&](int, int) {
      holding.join();
      while (!release) std::this_thread::yield();
      return true;
    });
  });
  tarvex::Run other(nullptr, 3);
  Meeting meeting(2);
  EXPECT_TRUE(forEachBand(other.pool(), 2 * 16, [&](int, int) { return meeting.join(); }));
  tarvex::Run preview(nullptr, 1);
  std::set<std::thread::id> previewThreads;
  EXPECT_TRUE(forEachBand(preview.pool(), 4000, [&](int, int) {
    previewThreads.insert(std::this_thread::get_id());
    return true;
  }));
  EXPECT_EQ(previewThreads, std::set<std::thread::id>{std::this_thread::get_id()});
  release = true;
  conversion.join();
}

}  // namespace
}  // namespace tarvex
