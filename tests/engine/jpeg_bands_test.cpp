#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include <jpeglib.h>

#include "engine/pool/bands.h"
#include "engine/jpeg/jpeg_bands.h"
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

Bytes stripJpeg(FIBITMAP* image, int flags, const JpegStripPlan& plan, unsigned threads = bandThreads()) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  BandPool pool(threads);
  bool ok = writeJpegInStrips(pool, image, librarySaveOptions(flags), out, plan);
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

// ------------------------------------------------- optimized and progressive

// The library's own file of `image` with a restart every `restartRows` rows
// of MCUs (of blocks, in a scan of one component): FreeImage's settings for
// `flags` (quality 90, chroma, density, mode), no profile.
Bytes libraryJpeg(FIBITMAP* image, int flags, const Chroma& chroma, unsigned restartRows) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &data, &size);
  cinfo.image_width = FreeImage_GetWidth(image);
  cinfo.image_height = FreeImage_GetHeight(image);
  cinfo.in_color_space = chroma.grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  cinfo.input_components = chroma.grey ? 1 : 3;
  jpeg_set_defaults(&cinfo);
  if (flags & JPEG_PROGRESSIVE) jpeg_simple_progression(&cinfo);
  cinfo.optimize_coding = (flags & JPEG_OPTIMIZE) ? TRUE : FALSE;
  cinfo.X_density = static_cast<UINT16>(0.5 + 0.0254 * FreeImage_GetDotsPerMeterX(image));
  cinfo.Y_density = static_cast<UINT16>(0.5 + 0.0254 * FreeImage_GetDotsPerMeterY(image));
  cinfo.density_unit = 1;
  if (!chroma.grey) {
    const bool wide = chroma.flag == JPEG_SUBSAMPLING_411;
    const bool half = chroma.flag != JPEG_SUBSAMPLING_444;
    cinfo.comp_info[0].h_samp_factor = wide ? 4 : half ? 2 : 1;
    cinfo.comp_info[0].v_samp_factor = chroma.flag == JPEG_SUBSAMPLING_420 || chroma.flag == 0 ? 2 : 1;
  }
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.restart_in_rows = static_cast<int>(restartRows);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = FreeImage_GetScanLine(image, static_cast<int>(cinfo.image_height - 1 - cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(data, data + size);
  std::free(data);
  return bytes;
}

// clang-format off
constexpr Size kCodingSizes[] = {{1, 53}, {61, 1}, {45, 37}, {67, 131}, {100, 17}, {1601, 1251}};
constexpr Mode kCodings[] = {{"optimized", JPEG_OPTIMIZE}, {"progressive", JPEG_PROGRESSIVE}};
constexpr unsigned kThreadCounts[] = {1, 3, 8};
// clang-format on

using CodingCase = std::tuple<Size, Chroma, Mode>;

class JpegCodingTest : public ::testing::TestWithParam<CodingCase> {
 protected:
  // Up to 8 threads even where the machine has fewer processors.
  static void SetUpTestSuite() { setenv("TARVEX_THREADS", "8", 1); }
  void SetUp() override {
    const auto& [size, chroma, mode] = GetParam();
    image.reset(makeTexture(size.width, size.height, chroma.grey));
    flags = 90 | chroma.flag | mode.flag;
    serial = freeImageJpeg(image.get(), flags);
    ASSERT_FALSE(serial.empty());
    serialPixels = decoded(serial, width, height);
  }
  // The rows of one MCU: 16 where the chroma is halved down, else 8.
  unsigned mcuHeight() const {
    const Chroma& chroma = std::get<1>(GetParam());
    return !chroma.grey && (chroma.flag == JPEG_SUBSAMPLING_420 || chroma.flag == 0) ? 16 : 8;
  }
  ImagePtr image;
  int flags = 0;
  Bytes serial, serialPixels;
  unsigned width = 0, height = 0;
};

TEST_P(JpegCodingTest, TheSameBytesAtAnyThreadCountAndThePixelsOfTheOnePassFile) {
  // One MCU row a strip (as many restarts as can be), and the program's cut.
  for (const JpegStripPlan& plan : {JpegStripPlan{0, 1}, JpegStripPlan{}}) {
    Bytes first;
    for (unsigned threads : kThreadCounts) {
      Bytes strips = stripJpeg(image.get(), flags, plan, threads);
      ASSERT_FALSE(strips.empty()) << threads << " threads";
      if (first.empty()) first = strips;
      EXPECT_TRUE(strips == first) << threads << " threads wrote other bytes";
    }
    unsigned w = 0, h = 0;
    EXPECT_TRUE(decoded(first, w, h) == serialPixels) << "decoded pixels differ, " << plan.minPixels;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  }
  const Size size = std::get<0>(GetParam());
  if (1ull * size.width * size.height < JpegStripPlan{}.minPixels) {
    EXPECT_TRUE(stripJpeg(image.get(), flags, {}) == serial) << "one strip: the file FreeImage writes";
  }
}

// Strips of k MCU rows code as the library codes restart intervals of k MCU
// rows, tables and all, where its intervals and the strips agree: always in
// an optimized file, and in a progressive one but for a luma of two block
// rows an MCU (the library counts its own scans' intervals in block rows).
TEST_P(JpegCodingTest, StripsAreTheLibrarysRestartIntervals) {
  const auto& [size, chroma, mode] = GetParam();
  if (mode.flag == JPEG_PROGRESSIVE && mcuHeight() == 16) GTEST_SKIP() << "intervals of other sizes";
  const unsigned mcuWidth = chroma.grey || chroma.flag == JPEG_SUBSAMPLING_444 ? 8
                            : chroma.flag == JPEG_SUBSAMPLING_411            ? 32
                                                                             : 16;
  const unsigned long long mcuPixels = 1ull * mcuWidth * mcuHeight() * ((size.width + mcuWidth - 1) / mcuWidth);
  const unsigned mcuRows = (size.height + mcuHeight() - 1) / mcuHeight();
  for (unsigned rows : {1u, 3u}) {
    if (rows >= mcuRows) continue;  // one strip: no restarts, where the library would name an interval
    Bytes strips = stripJpeg(image.get(), flags, {0, rows * mcuPixels});
    EXPECT_TRUE(strips == libraryJpeg(image.get(), flags, chroma, rows)) << rows << " MCU rows a strip";
  }
}

// The profile's segments and the other headers before the tables are the
// first strip's, in both modes as in the standard one.
TEST(JpegCodingLayout, StripsCarryTheProfileOfTheOnePassFile) {
  ImagePtr image(makeTexture(90, 70, false));
  Bytes profile(70000);  // two segments
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<BYTE>(i * 13);
  FreeImage_CreateICCProfile(image.get(), profile.data(), static_cast<long>(profile.size()));
  for (int mode : {JPEG_OPTIMIZE, JPEG_PROGRESSIVE}) {
    Bytes serial = freeImageJpeg(image.get(), 90 | mode), strips = stripJpeg(image.get(), 90 | mode, {0, 1});
    const auto beforeTables = [](const Bytes& jpeg) {
      std::vector<Segment> found;
      for (const Segment& s : markersOf(jpeg).headers)
        if (s.marker >= 0xE0 && s.marker <= 0xEF) found.push_back(s);
      return found;
    };
    EXPECT_FALSE(markersOf(strips).restarts.empty()) << mode;
    EXPECT_EQ(beforeTables(strips).size(), 3u) << "JFIF and two profile segments";
    EXPECT_TRUE(beforeTables(strips) == beforeTables(serial)) << mode;
    unsigned w = 0, h = 0;
    EXPECT_TRUE(decoded(strips, w, h) == decoded(serial, w, h)) << mode;
  }
}

std::string codingCaseName(const ::testing::TestParamInfo<CodingCase>& info) {
  const auto& [size, chroma, mode] = info.param;
  return std::to_string(size.width) + "x" + std::to_string(size.height) + "_" + chroma.name + "_" + mode.name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, JpegCodingTest,
                         ::testing::Combine(::testing::ValuesIn(kCodingSizes), ::testing::ValuesIn(kChromas),
                                            ::testing::ValuesIn(kCodings)),
                         codingCaseName);

// ------------------------------------------------------------ the program's cut

TEST(JpegStripLayout, APhotoSizedPictureGrowsByLessThanHalfAPercent) {
  for (int chroma : {JPEG_SUBSAMPLING_444, JPEG_SUBSAMPLING_420}) {
    ImagePtr image(makeTexture(1700, 1200, false));
    const int flags = 95 | chroma;
    ASSERT_TRUE(savesJpegInStrips(image.get()));
    Bytes serial = freeImageJpeg(image.get(), flags), strips = stripJpeg(image.get(), flags, {});
    EXPECT_GT(markersOf(strips).restarts.size(), 4u) << "the picture is cut into strips";
    EXPECT_LT(strips.size(), serial.size() * 1.005);
    unsigned w = 0, h = 0;
    EXPECT_TRUE(decoded(strips, w, h) == decoded(serial, w, h));
  }
}

// However few strips may wait to be written (or be counted, in an optimized
// or progressive file's first pass), every band thread takes its turn and the
// file is the same.
TEST(JpegStripLayout, AWindowOfOneStripInFlightWritesTheSameFile) {
  ImagePtr image(makeTexture(300, 400, false));
  for (int flags : {90, 90 | JPEG_OPTIMIZE, 90 | JPEG_PROGRESSIVE}) {
    const Bytes expected = stripJpeg(image.get(), flags, {0, 1});
    ASSERT_FALSE(expected.empty()) << flags;
    for (unsigned window : {1u, 2u, 7u})
      EXPECT_TRUE(stripJpeg(image.get(), flags, {0, 1, window}) == expected) << flags << ", window " << window;
  }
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
    {"Optimized",        24, false, 90 | JPEG_OPTIMIZE,              false, true},
    {"Progressive",      24, false, 90 | JPEG_PROGRESSIVE,           false, true},
    {"CommentStaysWithFreeImage",     24, false, 90,                    true,  false},
};
// clang-format on

class JpegStripChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(JpegStripChoice, TakesColourAndGreyPicturesOfAnySizeInEveryMode) {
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
  EXPECT_EQ(savesJpegInStrips(image.get()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Saves, JpegStripChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
