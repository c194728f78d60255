#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "engine/jpeg_bands.h"
#include "test_images.h"

namespace tarvex {
namespace {

using Bytes = std::vector<BYTE>;
using test::ImagePtr;

// A picture whose blocks differ in brightness and colour, so that every DC
// difference and every chroma sample counts.
FIBITMAP* makeTexture(unsigned width, unsigned height, bool grey) {
  FIBITMAP* image = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), grey ? 8 : 24);
  if (grey) {
    RGBQUAD* palette = FreeImage_GetPalette(image);
    for (int i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
  }
  const unsigned channels = grey ? 1 : 3;
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(image, static_cast<int>(y));
    for (unsigned x = 0; x < width * channels; ++x)
      row[x] = static_cast<BYTE>((x * 7 + y * 13 + (x / 9) * (y / 5) * 29 + (x * y) % 11 * 17) & 0xFF);
  }
  return image;
}

Bytes freeImageJpeg(FIBITMAP* image, int flags) {
  FIMEMORY* memory = FreeImage_OpenMemory();
  Bytes bytes;
  BYTE* data = nullptr;
  DWORD size = 0;
  if (FreeImage_SaveToMemory(FIF_JPEG, image, memory, flags) && FreeImage_AcquireMemory(memory, &data, &size))
    bytes.assign(data, data + size);
  FreeImage_CloseMemory(memory);
  return bytes;
}

Bytes stripJpeg(FIBITMAP* image, int flags, const JpegStripPlan& plan) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  bool ok = writeJpegInStrips(image, flags, out, plan);
  std::fclose(out);
  Bytes bytes(data, data + (ok ? size : 0));
  std::free(data);
  return bytes;
}

// The decoded pixels, row after row, with the decoder FreeImage links.
Bytes decoded(const Bytes& jpeg, unsigned& width, unsigned& height) {
  FIMEMORY* memory = FreeImage_OpenMemory(const_cast<BYTE*>(jpeg.data()), static_cast<DWORD>(jpeg.size()));
  ImagePtr image(FreeImage_LoadFromMemory(FIF_JPEG, memory, JPEG_ACCURATE));
  FreeImage_CloseMemory(memory);
  Bytes pixels;
  if (!image) return pixels;
  width = FreeImage_GetWidth(image.get());
  height = FreeImage_GetHeight(image.get());
  const unsigned rowBytes = width * FreeImage_GetBPP(image.get()) / 8;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* row = FreeImage_GetScanLine(image.get(), static_cast<int>(y));
    pixels.insert(pixels.end(), row, row + rowBytes);
  }
  return pixels;
}

struct Segment {
  BYTE marker;
  Bytes bytes;
  bool operator==(const Segment&) const = default;
};

// The segments before the coded data, and the restart markers inside it.
struct Markers {
  std::vector<Segment> headers;
  std::vector<BYTE> restarts;
};

Markers markersOf(const Bytes& jpeg) {
  Markers found;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    found.headers.push_back({jpeg[at + 1], Bytes(jpeg.begin() + at, jpeg.begin() + at + 2 + length)});
    at += 2 + length;
    if (found.headers.back().marker == 0xDA) break;
  }
  for (; at + 1 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7) found.restarts.push_back(jpeg[at + 1]);
  return found;
}

constexpr BYTE kRestartInterval = 0xDD;

// ------------------------------------------------- strips against one pass

struct Size {
  unsigned width, height;
};
struct Chroma {
  const char* name;
  int flag;  // the save's chroma flag
  bool grey;
};
struct Mode {
  const char* name;
  int flag;  // the save's mode flag
};

// clang-format off
constexpr Size kSizes[] = {{1, 53}, {61, 1}, {45, 37}, {67, 131}, {16, 32}, {100, 17}};
constexpr Chroma kChromas[] = {
    {"444", JPEG_SUBSAMPLING_444, false}, {"422", JPEG_SUBSAMPLING_422, false},
    {"420", JPEG_SUBSAMPLING_420, false}, {"411", JPEG_SUBSAMPLING_411, false},
    {"default", 0, false},                {"grey", JPEG_SUBSAMPLING_420, true}};
constexpr Mode kModes[] = {{"standard", 0}, {"simple", JPEG_BASELINE}};
// clang-format on

using StripCase = std::tuple<Size, Chroma, Mode, bool>;

class JpegStripsTest : public ::testing::TestWithParam<StripCase> {
 protected:
  void SetUp() override {
    const auto& [size, chroma, mode, profile] = GetParam();
    image.reset(makeTexture(size.width, size.height, chroma.grey));
    if (profile) {
      Bytes data(70000);  // two segments
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 31);
      FreeImage_CreateICCProfile(image.get(), data.data(), static_cast<long>(data.size()));
    }
    flags = 90 | chroma.flag | mode.flag;
    serial = freeImageJpeg(image.get(), flags);
    ASSERT_FALSE(serial.empty());
  }
  ImagePtr image;
  int flags = 0;
  Bytes serial;
};

TEST_P(JpegStripsTest, OneStripIsTheFileFreeImageWrites) {
  EXPECT_EQ(stripJpeg(image.get(), flags, {}), serial);
}

TEST_P(JpegStripsTest, StripsDecodeToThePixelsOfOnePassWithTheSameMarkersAndRestarts) {
  // One MCU row a strip: as many restarts as the picture can have.
  Bytes strips = stripJpeg(image.get(), flags, {0, 1});
  ASSERT_FALSE(strips.empty());
  unsigned width = 0, height = 0, stripWidth = 0, stripHeight = 0;
  Bytes expected = decoded(serial, width, height);
  Bytes got = decoded(strips, stripWidth, stripHeight);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(stripWidth, width);
  EXPECT_EQ(stripHeight, height);
  EXPECT_TRUE(got == expected) << "decoded pixels differ";

  Markers one = markersOf(serial), many = markersOf(strips);
  const auto& [size, chroma, mode, profile] = GetParam();
  // Only 4:2:0 (and the default, which is 4:2:0) halves the chroma rows.
  const bool halvedRows = !chroma.grey && (chroma.flag == JPEG_SUBSAMPLING_420 || chroma.flag == 0);
  const unsigned mcuHeight = halvedRows ? 16 : 8;
  const unsigned stripCount = (size.height + mcuHeight - 1) / mcuHeight;
  std::vector<Segment> withoutInterval;
  for (const Segment& s : many.headers)
    if (s.marker != kRestartInterval) withoutInterval.push_back(s);
  EXPECT_TRUE(withoutInterval == one.headers) << "the header segments differ";
  EXPECT_EQ(many.headers.size() - withoutInterval.size(), stripCount > 1 ? 1u : 0u);
  EXPECT_TRUE(one.restarts.empty());
  ASSERT_EQ(many.restarts.size(), stripCount - 1);
  for (size_t k = 0; k < many.restarts.size(); ++k) EXPECT_EQ(many.restarts[k], 0xD0 + k % 8) << "restart " << k;
}

std::string stripCaseName(const ::testing::TestParamInfo<StripCase>& info) {
  const auto& [size, chroma, mode, profile] = info.param;
  return std::to_string(size.width) + "x" + std::to_string(size.height) + "_" + chroma.name + "_" + mode.name +
         (profile ? "_profile" : "");
}

INSTANTIATE_TEST_SUITE_P(Pictures, JpegStripsTest,
                         ::testing::Combine(::testing::ValuesIn(kSizes), ::testing::ValuesIn(kChromas),
                                            ::testing::ValuesIn(kModes), ::testing::Bool()),
                         stripCaseName);

// ------------------------------------------------------------ the program's cut

TEST(JpegStripLayout, APhotoSizedPictureGrowsByLessThanHalfAPercent) {
  for (int chroma : {JPEG_SUBSAMPLING_444, JPEG_SUBSAMPLING_420}) {
    ImagePtr image(makeTexture(1700, 1200, false));
    const int flags = 95 | chroma;
    ASSERT_TRUE(savesJpegInStrips(image.get(), flags));
    Bytes serial = freeImageJpeg(image.get(), flags), strips = stripJpeg(image.get(), flags, {});
    EXPECT_GT(markersOf(strips).restarts.size(), 4u) << "the picture is cut into strips";
    EXPECT_LT(strips.size(), serial.size() * 1.005);
    unsigned w = 0, h = 0;
    EXPECT_TRUE(decoded(strips, w, h) == decoded(serial, w, h));
  }
}

// However few strips may wait to be written, every band thread takes its
// turn and the file is the same.
TEST(JpegStripLayout, AWindowOfOneStripInFlightWritesTheSameFile) {
  ImagePtr image(makeTexture(300, 400, false));
  const Bytes expected = stripJpeg(image.get(), 90, {0, 1});
  ASSERT_FALSE(expected.empty());
  for (unsigned window : {1u, 2u, 7u}) EXPECT_TRUE(stripJpeg(image.get(), 90, {0, 1, window}) == expected) << window;
}

// The pipeline warns of such a profile through the file's job; the strips
// leave it out and write nothing to the terminal.
TEST(JpegStripLayout, AProfileOfMoreThan255SegmentsIsLeftOutQuietly) {
  ImagePtr image(makeTexture(20, 20, false));
  Bytes profile(255 * 65519 + 1, 7);
  FreeImage_CreateICCProfile(image.get(), profile.data(), static_cast<long>(profile.size()));
  testing::internal::CaptureStderr();
  Bytes strips = stripJpeg(image.get(), 90, {});
  std::string warning = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(strips.empty());
  for (const Segment& s : markersOf(strips).headers) EXPECT_NE(s.marker, 0xE2) << "no profile segment";
  EXPECT_EQ(warning, "");
}

// ------------------------------------------------------------ which saves

struct Choice {
  const char* name;
  int bpp;
  bool greyPalette;
  int flags;
  bool comment;
  bool expected;
};

// clang-format off
constexpr Choice kChoices[] = {
    {"Colour",           24, false, 90,                              false, true},
    {"Grey",              8, true,  90,                              false, true},
    {"Simple",           24, false, 90 | JPEG_BASELINE,              false, true},
    {"PaletteStaysWithFreeImage",  8, false, 90,                     false, false},
    {"AlphaStaysWithFreeImage",   32, false, 90,                     false, false},
    {"OptimizedStaysWithFreeImage",   24, false, 90 | JPEG_OPTIMIZE,    false, false},
    {"ProgressiveStaysWithFreeImage", 24, false, 90 | JPEG_PROGRESSIVE, false, false},
    {"CommentStaysWithFreeImage",     24, false, 90,                    true,  false},
};
// clang-format on

class JpegStripChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(JpegStripChoice, TakesBaselineColourAndGreyPicturesOnly) {
  const Choice& c = GetParam();
  ImagePtr image(FreeImage_Allocate(30, 20, c.bpp));
  if (c.bpp == 8) {
    RGBQUAD* palette = FreeImage_GetPalette(image.get());
    for (int i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(c.greyPalette ? i : 255 - i / 2), BYTE(i), 0};
  }
  if (c.comment) {
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "Comment");
    FreeImage_SetTagType(tag, FIDT_ASCII);
    FreeImage_SetTagLength(tag, 3);
    FreeImage_SetTagCount(tag, 3);
    FreeImage_SetTagValue(tag, "hi");
    FreeImage_SetMetadata(FIMD_COMMENTS, image.get(), "Comment", tag);
    FreeImage_DeleteTag(tag);
  }
  EXPECT_EQ(savesJpegInStrips(image.get(), c.flags, {0, 1}), c.expected);
  EXPECT_FALSE(savesJpegInStrips(image.get(), c.flags)) << "a small picture is saved in one pass";
}

INSTANTIATE_TEST_SUITE_P(Saves, JpegStripChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
