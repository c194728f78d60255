// The kinds of bitmap that FreeImage's own reader does not read right, and
// the reasons the reader gives when it refuses a file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <span>
#include <sstream>
#include <string>

#include "engine/bmp/bitmap_reader.h"
#include "engine/bmp/fax_codes.h"
#include "support/bmp_kinds.h"
#include "support/pixels.h"
#include "support/program.h"

namespace tarvex {
namespace {

using test::Bitmap;
using test::BitmapKind;
using test::RawBmp;

Bitmap readBytes(const std::string& bytes, std::string* reason = nullptr) {
  test::TempDir dir;
  test::writeFile(dir / "in.bmp", bytes);
  return Bitmap(readBitmap((dir / "in.bmp").string(), reason));
}

// The first pixel that differs from the expected picture by more than the
// kind's tolerance, or "".
std::string comparePixels(FIBITMAP* dib, const BitmapKind& k) {
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x) {
      const RGBQUAD c = test::colourAt(dib, x, y);
      const std::uint32_t want = k.expected[static_cast<std::size_t>(y) * k.width + x];
      const int got[] = {c.rgbRed, c.rgbGreen, c.rgbBlue, k.depth == 32 ? c.rgbReserved : 255};
      const int expect[] = {int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF), int(want >> 24)};
      for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - expect[i]) > k.tolerance) {
          std::ostringstream out;
          out << "channel " << i << " at (" << x << ", " << y << "): " << got[i] << ", expected " << expect[i];
          return out.str();
        }
    }
  return "";
}

std::string profileOf(FIBITMAP* dib) {
  const FIICCPROFILE* p = FreeImage_GetICCProfile(dib);
  return p && p->data ? std::string(static_cast<const char*>(p->data), p->size) : "";
}

class BitmapKindTest : public ::testing::TestWithParam<BitmapKind> {};

TEST_P(BitmapKindTest, DecodesToItsPictureWithResolutionAndProfile) {
  const BitmapKind& k = GetParam();
  std::string reason;
  Bitmap dib = readBytes(k.bytes, &reason);
  ASSERT_TRUE(dib) << reason;
  ASSERT_EQ(FreeImage_GetWidth(dib.get()), static_cast<unsigned>(k.width));
  ASSERT_EQ(FreeImage_GetHeight(dib.get()), static_cast<unsigned>(k.height));
  EXPECT_EQ(FreeImage_GetBPP(dib.get()), static_cast<unsigned>(k.depth));
  EXPECT_EQ(FreeImage_GetImageType(dib.get()), FIT_BITMAP);
  EXPECT_EQ(comparePixels(dib.get(), k), "");
  EXPECT_EQ(FreeImage_GetDotsPerMeterX(dib.get()), static_cast<unsigned>(test::kKindPelsX));
  EXPECT_EQ(FreeImage_GetDotsPerMeterY(dib.get()), static_cast<unsigned>(test::kKindPelsY));
  EXPECT_EQ(profileOf(dib.get()), k.profile);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BitmapKindTest, ::testing::ValuesIn(test::bitmapKinds()),
                         [](const auto& info) { return info.param.name; });

// ------------------------------------------------------------ fax codes

// A typing slip in a code table shows as two codes of which one begins the
// other, or as codes that could not all be told apart.
TEST(FaxCodes, EachColourIsAPrefixFreeCodeWithEveryRun) {
  for (bool black : {false, true}) {
    std::vector<std::string> codes{kFaxEndOfLine};
    std::set<int> runs;
    const std::span<const FaxCode> own = black ? std::span<const FaxCode>(kFaxBlackCodes) : kFaxWhiteCodes;
    for (std::span<const FaxCode> table : {own, std::span<const FaxCode>(kFaxSharedMakeUp)})
      for (const FaxCode& c : table) {
        codes.emplace_back(c.bits);
        runs.insert(c.run);
      }
    double kraft = 0;
    for (const std::string& a : codes) {
      kraft += std::ldexp(1.0, -static_cast<int>(a.size()));
      for (const std::string& b : codes)
        if (&a != &b) {
          EXPECT_NE(b.rfind(a, 0), 0u) << a << " begins " << b << (black ? " (black)" : " (white)");
        }
    }
    EXPECT_LE(kraft, 1.0);
    EXPECT_EQ(runs.size(), 64u + 27u + 13u);
    for (int run = 0; run < 64; ++run) EXPECT_TRUE(runs.count(run)) << run;
    for (int run = 64; run <= 2560; run += 64) EXPECT_TRUE(runs.count(run)) << run;
  }
}

TEST(FaxCodes, HandCodedRowsDecode) {
  // 10 pixels per row, bottom row first: white 3 (1000), black 2 (11), white 5
  // (1100); then black from the start: white 0 (00110101), black 10 (0000100).
  RawBmp raw;
  raw.headerSize = 64;
  raw.width = 10;
  raw.height = 2;
  raw.bitCount = 1;
  raw.compression = 3;
  raw.palette = {0xFFFFFF, 0x000000};
  raw.pixels = std::string("\x8F\x0D\x42\x00", 4);  // 1000 11 1100 00110101 0000100, fill
  Bitmap dib = readBytes(test::rawBmp(raw));
  ASSERT_TRUE(dib);
  std::string rows;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 10; ++x) rows += test::colourAt(dib.get(), x, y).rgbRed ? '.' : '#';
    rows += '/';
  }
  EXPECT_EQ(rows, "##########/...##...../");
}

// ------------------------------------------------------------ refusals

struct RefusalCase {
  const char* name;
  std::string (*make)();
  const char* reason;
};

RawBmp fields32(std::vector<std::uint32_t> masks, int header = 56) {
  RawBmp raw;
  raw.headerSize = header;
  raw.width = 4;
  raw.height = 2;
  raw.bitCount = 32;
  raw.compression = 3;
  raw.masks = std::move(masks);
  raw.pixels = std::string(32, '\x55');
  return raw;
}

RawBmp os2(int bits, std::uint32_t compression, std::string data, int width = 4, int height = 2) {
  RawBmp raw;
  raw.headerSize = 64;
  raw.width = width;
  raw.height = height;
  raw.bitCount = bits;
  raw.compression = compression;
  if (bits == 1) raw.palette = {0xFFFFFF, 0};
  raw.pixels = std::move(data);
  return raw;
}

RawBmp embedded(std::uint32_t compression, std::string stream) {
  RawBmp raw;
  raw.width = 4;
  raw.height = 2;
  raw.bitCount = 0;
  raw.compression = compression;
  raw.pixels = std::move(stream);
  return raw;
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

std::string pngChunk(const std::string& typeAndData) {
  std::string chunk;
  const auto length = static_cast<std::uint32_t>(typeAndData.size() - 4);
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>(length >> (8 * i));
  chunk += typeAndData;
  const std::uint32_t crc = crc32(typeAndData);
  for (int i = 3; i >= 0; --i) chunk += static_cast<char>(crc >> (8 * i));
  return chunk;
}

// A PNG whose header claims 60000 x 60000 pixels, with almost no data.
std::string hugePng() {
  return std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk(std::string("IHDR\0\0\xEA\x60\0\0\xEA\x60\x08\x02\0\0\0", 17)) +
         pngChunk(std::string("IDAT\x78\x9C\x03\0", 8)) + pngChunk("IEND");
}

// A V5 bitmap whose profile field points at `offset` (from the header) and
// `size` bytes.
std::string v5Profile(std::uint32_t type, std::uint32_t offset, std::uint32_t size) {
  RawBmp raw;
  raw.headerSize = 124;
  raw.width = 2;
  raw.height = 2;
  raw.colourSpace = type;
  raw.pixels = std::string(16, '\x40');
  std::string bytes = test::rawBmp(raw);
  for (int i = 0; i < 4; ++i) {
    bytes[14 + 112 + i] = static_cast<char>(offset >> (8 * i));
    bytes[14 + 116 + i] = static_cast<char>(size >> (8 * i));
  }
  return bytes;
}

std::string raw(const RawBmp& r) { return test::rawBmp(r); }

std::string withWidth(std::uint32_t width) {
  RawBmp r = fields32({0xFF, 0xFF00, 0xFF0000, 0});
  std::string bytes = raw(r);
  for (int i = 0; i < 4; ++i) bytes[18 + i] = static_cast<char>(width >> (8 * i));
  return bytes;
}

// clang-format off
const RefusalCase kRefusals[] = {
  {"NotABitmap",        [] { return std::string("GIF89a") + std::string(60, '\0'); },                  "is GIF data, not a bitmap"},
  {"NotAPicture",       [] { return std::string(66, 'x'); },                                           "not a bitmap"},
  {"WidthOverLimit",    [] { return withWidth(70000); },                                               "width 70000 is over the limit of 65500"},
  {"MasksOverlap",      [] { return raw(fields32({0xFF, 0x1F80, 0xFF0000, 0})); },                       "bit-field masks overlap"},
  {"AlphaOverlaps",     [] { return raw(fields32({0xFF, 0xFF00, 0xFF0000, 0x00800000})); },              "bit-field masks overlap"},
  {"MaskNotContiguous", [] { return raw(fields32({0xF0F, 0xF000, 0xFF0000, 0})); },                      "red bit-field mask is not contiguous"},
  {"MaskOutside16Bits", [] { auto r = fields32({0x1F, 0x3E0, 0x7C00, 0x10000}); r.bitCount = 16; return raw(r); },
                                                                                                      "alpha bit-field mask lies outside the 16-bit pixel"},
  {"MasksInPixels",     [] { auto r = fields32({0xFF, 0xFF00, 0xFF0000}, 40); std::string b = raw(r); b[10] = 60; return b; },
                                                                                                      "the bit-field masks run into the pixel data"},
  {"BitFieldRowsCut",   [] { std::string b = raw(fields32({0xFF, 0xFF00, 0xFF0000, 0})); b.resize(b.size() - 3); return b; },
                                                                                                      "the file ends before the last row"},
  {"SixtyFourBitCut",   [] { RawBmp r; r.width = 3; r.height = 2; r.bitCount = 64; r.pixels = std::string(40, '\0'); return raw(r); },
                                                                                                      "the file ends before the last row"},
  {"Rle24RunPastRow",   [] { return raw(os2(24, 4, std::string("\x02\1\2\3\0\x03\1\2\3\4\5\6\7\x08\x09\0\0\1", 18))); },
                                                                                                      "RLE data runs past the end of the picture"},
  {"Rle24DeltaPastRow", [] { return raw(os2(24, 4, std::string("\0\x02\x05\0\0\1", 6))); },              "RLE data runs past the end of the picture"},
  {"Rle24WithoutEnd",   [] { return raw(os2(24, 4, std::string("\x04\1\2\3\0\0", 6))); },                "RLE data ends before its end-of-bitmap"},
  {"Rle24TooSmall",     [] { return raw(os2(24, 4, std::string(2 << 20, '\0'), 16000, 16000)); },
                                                                                                      "RLE data of 2097152 bytes cannot describe a picture of 16000 x 16000"},
  {"Rle24TopDown",      [] { auto r = os2(24, 4, std::string("\0\1", 2)); r.height = -2; return raw(r); },
                                                                                                      "compressed rows cannot be stored top-down"},
  {"HuffmanBadCode",    [] { return raw(os2(1, 3, std::string("\0\x80\0", 3))); },                   "Huffman data holds a code that is not a run length"},
  {"HuffmanRowTooLong", [] { return raw(os2(1, 3, std::string("\x7F\xFF", 2))); },                       "a Huffman row is longer than the picture is wide"},
  {"HuffmanEndsEarly",  [] { return raw(os2(1, 3, std::string("\xB0", 1))); },                           "Huffman data ends before the last row"},
  {"HuffmanTooSmall",   [] { return raw(os2(1, 3, std::string("\xB0", 1), 20000, 20000)); },
                                                                                                      "Huffman data of 1 bytes cannot describe a picture of 20000 x 20000"},
  {"JpegGarbage",       [] { return raw(embedded(4, std::string("\xFF\xD8\xFF\xE0garbage", 11))); },     "the embedded JPEG picture cannot be decoded"},
  {"JpegCutInHalf",     [] { return test::damagedEmbeddedJpeg(test::JpegDamage::CutInHalf); },         "the embedded JPEG picture is damaged: Premature end of JPEG file"},
  {"JpegSizedShort",    [] { return test::damagedEmbeddedJpeg(test::JpegDamage::SizedShort); },        "the embedded JPEG picture is damaged: Premature end of JPEG file"},
  {"JpegOtherSize",     [] { return test::damagedEmbeddedJpeg(test::JpegDamage::OtherSize); },         "the embedded JPEG picture is 24 x 16, the bitmap's header says 4 x 2"},
  {"PngOverLimits",     [] { return raw(embedded(5, hugePng())); },                                    "the embedded PNG picture of 60000 x 60000 is over the limits"},
  {"EmbeddedCut",       [] { std::string b = raw(embedded(5, hugePng())); b.resize(b.size() - 10); return b; },
                                                                                                      "the file ends inside its embedded picture"},
  {"ProfileOutside",    [] { return v5Profile(0x4D424544, 4000, 100); },                        "the embedded colour profile lies outside the file"},
  {"LinkedNameOutside", [] { return v5Profile(0x4C494E4B, 0xFFFFFF00u, 300); },                 "the name of the linked colour profile lies outside the file"},
  {"CompressionWith16", [] { auto r = fields32({}); r.bitCount = 16; r.compression = 5; r.headerSize = 64; return raw(r); },
                                                                                                      "compression 5 does not go with a bit depth of 16"},
};
// clang-format on

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, GivesItsReason) {
  std::string reason;
  Bitmap dib = readBytes(GetParam().make(), &reason);
  EXPECT_FALSE(dib);
  EXPECT_EQ(reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Damaged, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapReaderProfiles, LinkedProfileIsNeverOpenedAndIgnored) {
  test::TempDir dir;
  const std::string linkedName = (dir / "linked.icc").string();
  test::writeFile(dir / "linked.icc", test::iccProfile(400));
  RawBmp r;
  r.headerSize = 124;
  r.width = 2;
  r.height = 2;
  r.colourSpace = 0x4C494E4B;  // 'LINK'
  r.pixels = std::string(16, '\x40');
  r.profile = linkedName + '\0';
  std::string reason;
  Bitmap dib = readBytes(test::rawBmp(r), &reason);
  ASSERT_TRUE(dib) << reason;
  EXPECT_EQ(profileOf(dib.get()), "");
}

TEST(BitmapReaderAlpha, AlphaMaskWithNoAlphaAnywhereIsOpaque) {
  // B-G-R-A 8-8-8-8, read by FreeImage itself, with every alpha byte 0.
  RawBmp r;
  r.headerSize = 108;
  r.width = 3;
  r.height = 2;
  r.bitCount = 32;
  r.compression = 3;
  r.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  for (int i = 0; i < 6; ++i) r.pixels += std::string("\x10\x20\x30\0", 4);
  Bitmap dib = readBytes(test::rawBmp(r));
  ASSERT_TRUE(dib);
  ASSERT_EQ(FreeImage_GetBPP(dib.get()), 32u);
  const RGBQUAD c = test::colourAt(dib.get(), 0, 1);
  EXPECT_EQ(c.rgbBlue, 0x10);
  EXPECT_EQ(c.rgbRed, 0x30);
  EXPECT_EQ(c.rgbReserved, 0xFF);
}

TEST(BitmapReaderReasons, MissingFileSaysSo) {
  std::string reason;
  EXPECT_EQ(readBitmap("/nonexistent/in.bmp", &reason), nullptr);
  EXPECT_EQ(reason, "cannot be opened as a regular file");
}

// Over a megapixel the rows are decoded in bands on several threads: every
// row must still land on its own scanline, and a short file is still refused.
struct BandCase {
  const char* name;
  int bits;
  bool topDown;
  std::size_t cut;  // bytes cut from the end of the file
};

class BandedDecode : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandedDecode, EveryRowLandsOnItsScanline) {
  const BandCase& c = GetParam();
  RawBmp raw;
  raw.headerSize = 108;
  raw.width = 1201;
  raw.height = c.topDown ? -901 : 901;
  raw.bitCount = c.bits;
  raw.compression = 3;
  raw.masks = c.bits == 16 ? std::vector<std::uint32_t>{0x001F, 0x07E0, 0xF800, 0}
                           : std::vector<std::uint32_t>{0x000000FF, 0x0000FF00, 0x00FF0000, 0};
  // Each row says which it is: red and green hold the row, blue the column.
  auto value = [&](int x, int y) -> std::uint32_t {
    if (c.bits == 16) return (y & 0x1F) | (y >> 5 & 0x3F) << 5 | (x & 0x1F) << 11;
    return (y & 0xFF) | (y >> 8 & 0xFF) << 8 | (x & 0xFF) << 16;
  };
  for (int stored = 0; stored < 901; ++stored) {
    const int y = c.topDown ? stored : 900 - stored;
    std::string row;
    for (int x = 0; x < 1201; ++x)
      for (int b = 0; b < c.bits / 8; ++b) row += static_cast<char>(value(x, y) >> (8 * b));
    while (row.size() % 4) row += '\0';
    raw.pixels += row;
  }
  std::string bytes = test::rawBmp(raw);
  bytes.resize(bytes.size() - c.cut);
  std::string reason;
  Bitmap dib = readBytes(bytes, &reason);
  if (c.cut) {
    EXPECT_FALSE(dib);
    EXPECT_EQ(reason, "the file ends before the last row");
    return;
  }
  ASSERT_TRUE(dib) << reason;
  int wrong = 0;
  for (int y = 0; y < 901; ++y)
    for (int x = 0; x < 1201; x += 7) {
      const RGBQUAD got = test::colourAt(dib.get(), x, y);
      const std::uint32_t v = value(x, y);
      const int red = c.bits == 16 ? int(std::lround((v & 0x1F) * 255.0 / 31)) : int(v & 0xFF);
      const int blue = c.bits == 16 ? int(std::lround((v >> 11) * 255.0 / 31)) : int(v >> 16 & 0xFF);
      wrong += got.rgbRed != red || got.rgbBlue != blue;
    }
  EXPECT_EQ(wrong, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Large, BandedDecode, ::testing::Values(
  BandCase{"BottomUp32", 32, false, 0},
  BandCase{"TopDown32",  32, true,  0},
  BandCase{"BottomUp16", 16, false, 0},
  BandCase{"Cut32",      32, false, 1},
  BandCase{"CutTopDown", 32, true,  5000}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace tarvex
