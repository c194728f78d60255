#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/jpeg/jpeg_bands.h"
#include "engine/pipeline.h"
#include "engine/pool/bands.h"
#include "engine/run/run_plan.h"
#include "engine/run/working_set.h"
#include "support/bmp_fixture.h"
#include "support/program.h"
#include "persist/session.h"

namespace tarvex {
namespace {

test::BmpSpec bitmap(int width, int height, int bitCount, int headerSize = 40, bool topDown = false) {
  test::BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bitCount = bitCount;
  spec.headerSize = headerSize;
  spec.topDown = topDown;
  return spec;
}

struct HeaderCase {
  const char* name;
  test::BmpSpec spec;
  std::function<void(std::string&)> damage;  // changes the written file; empty = none
  std::optional<BitmapDimensions> expected;  // fileBytes not compared
};

class BitmapDimensionsTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(BitmapDimensionsTest, ReadsTheHeaders) {
  const HeaderCase& c = GetParam();
  test::TempDir dir;
  std::string bytes = test::makeBmp(c.spec);
  if (c.damage) c.damage(bytes);
  test::writeFile(dir / "a.bmp", bytes);
  std::optional<BitmapDimensions> d = readBitmapDimensions((dir / "a.bmp").string());
  ASSERT_EQ(d.has_value(), c.expected.has_value());
  if (!d) return;
  EXPECT_EQ(d->width, c.expected->width);
  EXPECT_EQ(d->height, c.expected->height);
  EXPECT_EQ(d->bitCount, c.expected->bitCount);
  EXPECT_EQ(d->embedded, c.expected->embedded);
  EXPECT_EQ(d->profileBytes, c.expected->profileBytes);
  EXPECT_EQ(d->fileBytes, static_cast<std::int64_t>(bytes.size()));
}

void embeddedJpeg(std::string& bytes) { test::putLe32(bytes, test::kBmpCompressionAt, 4); }
void noMagic(std::string& bytes) { bytes[0] = 'X'; }
void zeroWidth(std::string& bytes) { test::putLe32(bytes, test::kBmpWidthAt, 0); }
void hugeHeight(std::string& bytes) { test::putLe32(bytes, test::kBmpHeightAt, 70000); }
void cutShort(std::string& bytes) { bytes.resize(20); }
// A V5 header's embedded profile: its type, then its offset and size.
void embeddedProfile(std::string& bytes) {
  test::putLe32(bytes, test::kBmpHeaderSizeAt + 56, 0x4D424544);
  test::putLe32(bytes, test::kBmpHeaderSizeAt + 112, 124);
  test::putLe32(bytes, test::kBmpHeaderSizeAt + 116, 20);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, BitmapDimensionsTest, ::testing::Values(
  HeaderCase{"windows",  bitmap(7, 5, 24),                        {}, BitmapDimensions{7, 5, 24, false}},
  HeaderCase{"core",     bitmap(9, 4, 8, 12),                     {}, BitmapDimensions{9, 4, 8, false}},
  HeaderCase{"v5",       bitmap(3, 2, 32, 124),                   {}, BitmapDimensions{3, 2, 32, false}},
  HeaderCase{"profile",  bitmap(3, 2, 32, 124),        embeddedProfile, BitmapDimensions{3, 2, 32, false, 0, 20}},
  HeaderCase{"top_down", bitmap(4, 6, 4, 40, true),               {}, BitmapDimensions{4, 6, 4, false}},
  HeaderCase{"embedded", bitmap(8, 8, 24),              embeddedJpeg, BitmapDimensions{8, 8, 24, true}},
  HeaderCase{"no_magic",    {}, noMagic,    std::nullopt},
  HeaderCase{"zero_width",  {}, zeroWidth,  std::nullopt},
  HeaderCase{"huge_height", {}, hugeHeight, std::nullopt},
  HeaderCase{"cut_short",   {}, cutShort,   std::nullopt}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

ConversionSettings consoleDefaults() {
  applyDefaults(true);
  return settings();
}

TEST(WorkingSet, StagesThatMakeCopiesRaiseTheEstimate) {
  const ConversionSettings plain = consoleDefaults();
  const BitmapDimensions photo{1000, 1000, 24, false, 3'000'054};
  const std::int64_t base = workingSetBytes(plain, photo);
  EXPECT_EQ(base, 3'000'000 + jpegSaveBytes(formatSaveOptions("jpg", plain), 1000, 1000, false) + kFileOverheadBytes)
      << "a 24-bit picture saved as it is, beside the encoder";
  ConversionSettings grey = plain, turned = plain, bigger = plain;
  grey.doImageGreyscale = 1;
  turned.doImageRotation = 1;
  turned.imageRotation = 30;
  bigger.doImageResize = 1;
  bigger.imageWidth = bigger.imageHeight = 200;
  bigger.imageWidthUnit = bigger.imageHeightUnit = 1;  // percent
  // The colour picture's save, room for its coded strip and all, may take
  // more than a stage: these are measured against the stage itself.
  EXPECT_GT(workingSetBytes(grey, photo), 3'000'000 + 1'000'000 + kFileOverheadBytes) << "the picture and its grey copy";
  EXPECT_GT(workingSetBytes(turned, photo), workingSetBytes(grey, photo));
  EXPECT_GT(workingSetBytes(bigger, photo), 5 * 3'000'000 + kFileOverheadBytes)
      << "the picture beside its result of four times the pixels";
  ConversionSettings greyOut = plain;  // a grey file, whose save takes less than the 24-bit picture
  greyOut.jpgBpp = 8;
  EXPECT_GT(workingSetBytes(greyOut, {1000, 1000, 24, true, 3'000'000}), workingSetBytes(greyOut, photo))
      << "the stream is read whole";
  ConversionSettings optimized = plain;
  optimized.jpgSaveAs = 2;
  EXPECT_EQ(workingSetBytes(optimized, photo), base + 6'000'000) << "128 bytes of coefficients an 8 x 8 block";
  EXPECT_EQ(workingSetBytes(optimized, {1000, 1000, 24, false, 3'100'000, 100'000}),
            workingSetBytes(optimized, photo) + 100'000)
      << "the strip carries the profile";
  ConversionSettings huge = bigger;
  huge.imageWidth = huge.imageHeight = 2'000'000'000;  // percent: refused by the stage past the largest side
  EXPECT_GT(workingSetBytes(huge, photo), 0);
  EXPECT_LE(workingSetBytes(huge, photo), 4 * 65500ll * 65500 * 3 + kFileOverheadBytes);
  test::TempDir dir;
  test::writeFile(dir / "text.bmp", "hello");
  EXPECT_EQ(fileWorkingSetBytes(plain, (dir / "text.bmp").string()), kFileOverheadBytes);
}

// The estimate opens the file and reads its head once; the reader goes on
// from that descriptor and those bytes, so a file put at the path between the
// two is not the one read.
TEST(WorkingSet, TheReaderGoesOnFromWhatTheEstimateRead) {
  test::TempDir dir;
  const std::filesystem::path path = dir / "a.bmp";
  test::writeBmp(path, bitmap(40, 30, 24));
  FileJob job;
  job.inputPath = path.string();
  const WorkingSet estimate = fileWorkingSet(consoleDefaults(), job);
  ASSERT_TRUE(job.head);
  EXPECT_EQ(estimate.bytes, workingSetBytes(consoleDefaults(), *readBitmapDimensions(*job.head)));
  test::writeBmp(dir / "b.bmp", bitmap(50, 20, 8));
  std::filesystem::rename(dir / "b.bmp", path);
  BandPool pool(1);
  FileJob fresh = job;
  const Bitmap read = loadInput(pool, job);
  ASSERT_TRUE(read);
  EXPECT_EQ(read.width(), 40);
  EXPECT_EQ(read.depth(), 24);
  EXPECT_FALSE(job.head) << "the file is closed once read";
  fresh.head.reset();
  EXPECT_EQ(loadInput(pool, fresh).width(), 50);
}

TEST(WorkingSet, OnlyTheStripsInFlightPastOneGoWithTheBandThreads) {
  const ConversionSettings plain = consoleDefaults();
  const BitmapDimensions big{3000, 2000, 24, false, 18'000'054};
  const std::int64_t share = bandShareBytes(plain, big);
  EXPECT_GT(share, 0);
  EXPECT_LT(share, workingSetBytes(plain, big) - 18'000'000 - kFileOverheadBytes) << "one strip is the file's own";
  EXPECT_EQ(bandShareBytes(plain, {1000, 1000, 24, false, 3'000'054}), 0) << "saved in one pass";
  ConversionSettings optimized = plain, progressive = plain;
  optimized.jpgSaveAs = 2;
  progressive.jpgSaveAs = 3;
  EXPECT_EQ(bandShareBytes(optimized, big), share) << "its strips are coded in the same window";
  EXPECT_EQ(bandShareBytes(progressive, big), 0) << "its coded scans wait for the first, whatever the threads";
}

// The estimate against what the program really takes: the peak resident
// size of a conversion less that of a one-pixel one, both read by
// /usr/bin/time. (A child forked from this test would count the test's own
// pages in its peak.) One thread, so what the bands' helpers keep in their
// allocator arenas does not blur the figure.
// A picture of noise codes to the most bytes; with the band threads its
// strips are coded side by side, up to the window of strips in flight.
struct PeakCase {
  const char* name;
  int bitCount;
  std::string options;
  std::function<void(ConversionSettings&)> set;  // the same options in the settings
  bool noise = false;
  bool bandThreads = false;  // all the band threads this process has, not one
};

std::int64_t peakBytes(const test::TempDir& dir, const std::string& input, const std::string& options,
                       unsigned threads) {
  const std::string home = (dir / "home").string();
  const std::string command = "HOME=" + home + " XDG_CONFIG_HOME=" + home + " XDG_RUNTIME_DIR=" + home +
                              " TARVEX_THREADS=" + std::to_string(threads) + " /usr/bin/time -f %M -o " +
                              (dir / "peak").string() + " " +
                              test::programPath() + " -q -i " + (dir / input).string() + " -o " +
                              dir.path().string() + " " + options;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return std::stoll(test::readFile(dir / "peak")) * 1024;
}

class WorkingSetPeakTest : public ::testing::TestWithParam<PeakCase> {};

TEST_P(WorkingSetPeakTest, CoversTheRealPeakWithoutWastingTheBudget) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory and quarantine are in every peak";
#endif
  if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/time to read the peak";
  const PeakCase& c = GetParam();
  test::TempDir dir;
  std::filesystem::create_directories(dir / "home");
  if (c.noise) test::writeNoiseBmp(dir / "photo.bmp", 3000, 2000);
  else test::writeBmp(dir / "photo.bmp", bitmap(3000, 2000, c.bitCount));
  test::writeBmp(dir / "dot.bmp", bitmap(1, 1, c.bitCount));
  // The estimate counts the strips in flight for the band threads of this
  // process; the program gets as many.
  const unsigned threads = c.bandThreads ? bandThreads() : 1;
  const std::int64_t measured =
      peakBytes(dir, "photo.bmp", c.options, threads) - peakBytes(dir, "dot.bmp", c.options, threads);
  ConversionSettings s = consoleDefaults();
  if (c.set) c.set(s);
  const std::int64_t estimate = fileWorkingSetBytes(s, (dir / "photo.bmp").string());
  EXPECT_GE(estimate, measured) << threads << " threads";
  // Each stage is counted at its worst: a third of it may be what a run
  // loses to the estimate, not more.
  EXPECT_LE(estimate, 3 * measured + kFileOverheadBytes) << threads << " threads";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Conversions, WorkingSetPeakTest, ::testing::Values(
  PeakCase{"plain",     24, "",                    {}},
  PeakCase{"palette",    8, "",                    {}},
  PeakCase{"alpha",     32, "",                    {}},
  PeakCase{"greyscale", 24, "--greyscale",       [](ConversionSettings& s) { s.doImageGreyscale = 1; }},
  PeakCase{"threshold", 24, "--threshold=100",   [](ConversionSettings& s) { s.doImageThreshold = 1; s.imageThreshold = 100; }},
  PeakCase{"quarter",   24, "--rotation=90",     [](ConversionSettings& s) { s.doImageRotation = 1; s.imageRotation = 90; }},
  PeakCase{"rotated",    8, "--rotation=30",     [](ConversionSettings& s) { s.doImageRotation = 1; s.imageRotation = 30; }},
  // In percent, so that the dot of the reference run stays a dot.
  PeakCase{"enlarged",  24, "--width=150 --width-unit=PERCENT --height=150 --height-unit=PERCENT",
           [](ConversionSettings& s) {
             s.doImageResize = 1; s.imageWidth = s.imageHeight = 150; s.imageWidthUnit = s.imageHeightUnit = 1;
           }},
  PeakCase{"framed",    24, "--fr-solid-left=20 --fr-solid-top=20",
           [](ConversionSettings& s) { s.doFrame = 1; }},
  PeakCase{"noise_strips",      24, "",                  {}, true, true},
  PeakCase{"noise_best_strips", 24, "--jpg-quality=100", [](ConversionSettings& s) { s.jpgQuality = 100; }, true, true},
  PeakCase{"noise_grey_strips", 24, "--jpg-bpp=8 --jpg-quality=100",
           [](ConversionSettings& s) { s.jpgBpp = 8; s.jpgQuality = 100; }, true, true},
  PeakCase{"optimized",   24, "--jpg-save-as=OPTIMIZED",   [](ConversionSettings& s) { s.jpgSaveAs = 2; }},
  PeakCase{"progressive", 24, "--jpg-save-as=PROGRESSIVE --jpg-chroma=MEDIUM",
           [](ConversionSettings& s) { s.jpgSaveAs = 3; s.jpgChroma = 2; }}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace tarvex
