// Every kind of bitmap through the built binary: the JPEG it writes shows the
// picture the bitmap holds, with its resolution and colour profile; a file
// the reader refuses gives its reason on standard error and writes nothing.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_kinds.h"
#include "support/jpeg_info.h"
#include "support/pixels.h"
#include "support/program.h"

namespace tarvex {
namespace {

using test::Bitmap;
using test::BitmapKind;

// The usual tolerance of a JPEG of the program's default quality, over the
// whole picture and at its worst pixel (edges of 1-bit pictures ring).
constexpr double kMeanTolerance = 6.0;
constexpr int kPeakTolerance = 96;

class KindsEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FreeImage_Initialise(); }

  // Runs the program on `bytes` written as in.bmp.
  test::RunResult convert(const std::string& bytes, std::vector<std::string> args = {}) {
    test::writeFile(dir / "in.bmp", bytes);
    args.insert(args.begin(), {"-i", input()});
    return test::runProgram(args, home);
  }
  std::string input() const { return (dir / "in.bmp").string(); }
  std::string output() const { return test::readFile(dir / "in.jpg"); }
  Bitmap decodedOutput() const { return Bitmap(FreeImage_Load(FIF_JPEG, (dir / "in.jpg").c_str(), 0)); }

  test::TempDir home;
  test::TempDir dir;
};

// Mean and largest difference of the colours (a JPEG has no alpha).
struct Difference {
  double mean = 0;
  int peak = 0;
};

Difference differenceFrom(FIBITMAP* jpeg, const BitmapKind& k) {
  Difference d;
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x) {
      const RGBQUAD c = test::colourAt(jpeg, x, y);
      const std::uint32_t want = k.expected[static_cast<std::size_t>(y) * k.width + x];
      for (int diff : {c.rgbRed - int(want >> 16 & 0xFF), c.rgbGreen - int(want >> 8 & 0xFF), c.rgbBlue - int(want & 0xFF)}) {
        d.mean += std::abs(diff);
        d.peak = std::max(d.peak, std::abs(diff));
      }
    }
  d.mean /= 3.0 * k.width * k.height;
  return d;
}

class KindConversion : public KindsEndToEnd, public ::testing::WithParamInterface<BitmapKind> {};

TEST_P(KindConversion, JpegShowsThePictureWithItsDensityAndProfile) {
  const BitmapKind& k = GetParam();
  const test::RunResult r = convert(k.bytes, {"-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  Bitmap jpeg = decodedOutput();
  ASSERT_TRUE(jpeg);
  ASSERT_EQ(FreeImage_GetWidth(jpeg.get()), static_cast<unsigned>(k.width));
  ASSERT_EQ(FreeImage_GetHeight(jpeg.get()), static_cast<unsigned>(k.height));
  const Difference d = differenceFrom(jpeg.get(), k);
  EXPECT_LE(d.mean, kMeanTolerance);
  EXPECT_LE(d.peak, kPeakTolerance);
  const test::JfifDensity density = test::jfifDensity(output());
  EXPECT_EQ(density.unit, 1);
  EXPECT_EQ(density.x, 96);
  EXPECT_EQ(density.y, 300);
  EXPECT_EQ(test::jpegIccProfile(output()), k.profile);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindConversion, ::testing::ValuesIn(test::bitmapKinds()),
                         [](const auto& info) { return info.param.name; });

// ------------------------------------------------- profile and density

const BitmapKind& kindNamed(const std::string& name) {
  static const std::vector<BitmapKind> kinds = test::bitmapKinds();
  for (const BitmapKind& k : kinds)
    if (k.name == name) return k;
  throw std::runtime_error("no kind " + name);
}

struct StageCase {
  const char* name;
  std::vector<std::string> args;
};

class ThroughStages : public KindsEndToEnd, public ::testing::WithParamInterface<StageCase> {};

// Every stage keeps the resolution, and the profile reaches the JPEG
// whatever bitmap the stages made on the way.
TEST_P(ThroughStages, ProfileAndDensitySurvive) {
  const BitmapKind& k = kindNamed("ProfileV5LargeRgba");
  std::vector<std::string> args = GetParam().args;
  args.push_back("-q");
  const test::RunResult r = convert(k.bytes, args);
  ASSERT_EQ(r.status, 0) << r.err;
  const test::JfifDensity density = test::jfifDensity(output());
  EXPECT_EQ(density.x, 96);
  EXPECT_EQ(density.y, 300);
  EXPECT_EQ(test::jpegIccProfile(output()), k.profile);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Stages, ThroughStages, ::testing::Values(
  StageCase{"plain",      {}},
  StageCase{"rotate180",  {"--rotation=180"}},
  StageCase{"rotate45",   {"--rotation=45", "--rotation-type=ADVANCED"}},
  StageCase{"resize",     {"--width=50", "--width-unit=PERCENT", "--height=50", "--height-unit=PERCENT"}},
  StageCase{"flip",       {"--flip-horizontal", "--flip-vertical"}},
  StageCase{"adjust",     {"--brightness=20", "--contrast=10", "--gamma=1.5", "--invert"}},
  StageCase{"greyscale",  {"--greyscale"}},
  StageCase{"threshold",  {"--threshold=100"}},
  StageCase{"frame",      {"--fr-solid-left=3", "--fr-solid-top=2"}},
  StageCase{"watermark",  {"--wm-text=tarvex"}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(KindsEndToEnd, ColourProfileIsDroppedFromAGreyJpeg) {
  const test::RunResult r = convert(kindNamed("ProfileV5Rgb24").bytes, {"-q", "--jpg-bpp=8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::jpegIccProfile(output()), "");
}

TEST_F(KindsEndToEnd, LinkedProfileIsIgnored) {
  test::RawBmp raw;
  raw.headerSize = 124;
  raw.width = 4;
  raw.height = 2;
  raw.colourSpace = 0x4C494E4B;  // 'LINK'
  raw.pixels = std::string(32, '\x60');
  raw.profile = (dir / "linked.icc").string() + '\0';
  test::writeFile(dir / "linked.icc", test::iccProfile(500));
  const test::RunResult r = convert(test::rawBmp(raw), {"-q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::jpegIccProfile(output()), "");
}

// A profile over what 255 segments of a JPEG file hold: the picture is
// converted without it, and the run says so, also when quiet.
TEST_F(KindsEndToEnd, ProfileTooLargeForAJpegIsLeftOutWithAWarning) {
  constexpr std::size_t kTooLarge = 255 * 65519 + 1;
  test::RawBmp raw;
  raw.headerSize = 124;
  raw.width = 4;
  raw.height = 2;
  raw.colourSpace = 0x4D424544;  // 'MBED'
  raw.pixels = std::string(32, '\x60');
  raw.profile = test::iccProfile(kTooLarge);
  const std::string bytes = test::rawBmp(raw);
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-q"}}) {
    const test::RunResult r = convert(bytes, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "tarvex: " + input() + ": its colour profile of 16707346 bytes is more than a JPEG file can carry "
                     "and is left out\n");
    EXPECT_EQ(test::jpegIccProfile(output()), "");
    EXPECT_EQ(test::readJpegInfo(output()).width, 4);
  }
}

// ------------------------------------------------------------ refusals

struct RefusalCase {
  const char* name;
  std::string (*make)();
  const char* reason;
};

std::string masked(std::vector<std::uint32_t> masks) {
  test::RawBmp raw;
  raw.headerSize = 108;
  raw.width = 3;
  raw.height = 2;
  raw.bitCount = 32;
  raw.compression = 3;
  raw.masks = std::move(masks);
  raw.pixels = std::string(24, '\x33');
  return test::rawBmp(raw);
}

std::string rle8(std::string stream) {
  test::RawBmp raw;
  raw.width = 4;
  raw.height = 2;
  raw.bitCount = 8;
  raw.compression = 1;
  raw.palette = {0, 0xFFFFFF};
  raw.pixels = std::move(stream);
  return test::rawBmp(raw);
}

std::string linkedOutside() {
  test::RawBmp raw;
  raw.headerSize = 124;
  raw.width = 2;
  raw.height = 1;
  raw.colourSpace = 0x4C494E4B;
  raw.pixels = std::string(8, '\0');
  std::string bytes = test::rawBmp(raw);
  bytes[14 + 112 + 3] = '\x7F';  // the name lies 2 GiB on
  bytes[14 + 116] = 40;
  return bytes;
}

// clang-format off
const RefusalCase kRefusals[] = {
  {"Jpeg",             [] { return std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(80, '\0'); }, "is JPEG data, not a bitmap"},
  {"Png",              [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(80, '\0'); }, "is PNG data, not a bitmap"},
  {"Tiff",             [] { return std::string("II*\0\x08\0\0\0", 8) + std::string(80, '\0'); },           "is TIFF data, not a bitmap"},
  {"Text",             [] { return std::string("just some words, ") + std::string(80, 'x'); },           "not a bitmap"},
  {"WidthOverLimit",   [] { std::string b = masked({0xFF, 0xFF00, 0xFF0000, 0}); b[18] = '\x70'; b[19] = '\x11'; b[20] = '\x01'; return b; },
                                                                                       "width 70000 is over the limit of 65500"},
  {"MasksOverlap",     [] { return masked({0xFF, 0xFF00, 0x00FFF000, 0}); },            "bit-field masks overlap"},
  {"MaskNotContiguous",[] { return masked({0xFF, 0xFF00, 0xFF0000, 0x01000001 << 1}); }, "alpha bit-field mask is not contiguous"},
  {"RlePastPicture",   [] { return rle8(std::string("\0\x02\x07\0\0\1", 6)); },         "RLE data runs past the end of the picture"},
  {"RleCut",           [] { return rle8(std::string("\x04\x01", 2)); },                 "RLE data ends before its end-of-bitmap"},
  {"LinkedProfile",    linkedOutside,                                                 "the name of the linked colour profile lies outside the file"},
};
// clang-format on

class Refusal : public KindsEndToEnd, public ::testing::WithParamInterface<RefusalCase> {};

// What standard output shows for a file that fails to load, whatever the
// reason.
constexpr char kNotABitmap[] = "GIF89a: any file that the reader refuses";

TEST_P(Refusal, GivesOneLineReasonAndWritesNothing) {
  const std::string anyFailure = convert(kNotABitmap).out;
  const test::RunResult r = convert(GetParam().make());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarvex: " + input() + ": " + GetParam().reason + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "in.jpg"));
  // Standard output is the run's own lines, the same as for any failed file.
  EXPECT_EQ(r.out, anyFailure);
  EXPECT_EQ(r.lines().back(), "Conversion stopped");
}

TEST_P(Refusal, QuietRunGivesNoReason) {
  const std::string anyFailure = convert(kNotABitmap, {"-q"}).out;
  const test::RunResult r = convert(GetParam().make(), {"-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, anyFailure);
}

TEST_F(KindsEndToEnd, DebugListingKeepsItsNotOkLine) {
  const test::RunResult r = convert(masked({0xFF, 0xFF00, 0x00FFF000, 0}), {"-d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tarvex: " + input() + ": bit-field masks overlap\n");
  const std::vector<std::string> lines = r.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Not OK"), lines.end()) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Damaged, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
