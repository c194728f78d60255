#include "engine/bmp/bitmap_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/bmp/bitmap_layout.h"
#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

using test::BmpCompression;
using test::BmpSpec;

Bitmap readBytes(const test::TempDir& dir, const std::string& bytes, const std::string& name = "in.bmp") {
  test::writeFile(dir / name, bytes);
  return readBitmap((dir / name).string());
}

// The decoder's own reading of a file it accepts unaided.
Bitmap decodeDirectly(const std::string& bytes) {
  std::vector<BYTE> copy(bytes.begin(), bytes.end());
  FIMEMORY* memory = FreeImage_OpenMemory(copy.data(), static_cast<DWORD>(copy.size()));
  Bitmap dib(FreeImage_LoadFromMemory(FIF_BMP, memory, 0));
  FreeImage_CloseMemory(memory);
  return dib;
}

// Same size, depth, masks, palette and stored pixels.
std::string compareBitmaps(FIBITMAP* a, FIBITMAP* b) {
  if (!a || !b) return "missing bitmap";
  if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b) ||
      FreeImage_GetBPP(a) != FreeImage_GetBPP(b))
    return "size or depth differs";
  if (FreeImage_GetRedMask(a) != FreeImage_GetRedMask(b) || FreeImage_GetGreenMask(a) != FreeImage_GetGreenMask(b) ||
      FreeImage_GetBlueMask(a) != FreeImage_GetBlueMask(b))
    return "masks differ";
  unsigned colours = FreeImage_GetColorsUsed(a);
  if (colours != FreeImage_GetColorsUsed(b) ||
      (colours && std::memcmp(FreeImage_GetPalette(a), FreeImage_GetPalette(b), colours * sizeof(RGBQUAD))))
    return "palette differs";
  for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
    if (std::memcmp(FreeImage_GetScanLine(a, static_cast<int>(y)), FreeImage_GetScanLine(b, static_cast<int>(y)),
                    FreeImage_GetLine(a)))
      return "row " + std::to_string(y) + " differs";
  return "";
}

BmpSpec spec(int bits, int header, BmpCompression compression = BmpCompression::None) {
  BmpSpec s;
  s.bitCount = bits;
  s.headerSize = header;
  s.compression = compression;
  return s;
}

BmpSpec withMasks(BmpSpec s, test::BmpMasks masks) {
  s.masks = masks;
  return s;
}

BmpSpec topDown(BmpSpec s) {
  s.topDown = true;
  return s;
}

BmpSpec sized(BmpSpec s, int width, int height) {
  s.width = width;
  s.height = height;
  return s;
}

BmpSpec withoutFinalEndOfLine(BmpSpec s) {
  s.rleFinalEndOfLine = false;
  return s;
}

// The same picture stored the way the decoder reads unaided: a 40-byte header
// and RLE8 without the end-of-line before end-of-bitmap.
BmpSpec plainForm(BmpSpec s) {
  s.headerSize = 40;
  s.rleFinalEndOfLine = s.compression != BmpCompression::Rle8 && s.rleFinalEndOfLine;
  return s;
}

// ------------------------------------------------------------ valid files

struct ValidCase {
  const char* name;
  BmpSpec spec;
};

constexpr auto R8 = BmpCompression::Rle8;
constexpr auto R4 = BmpCompression::Rle4;
constexpr auto BF = BmpCompression::BitFields;

// clang-format off
const ValidCase kValidCases[] = {
  {"Info1",              spec(1, 40)},
  {"Info4",              spec(4, 40)},
  {"Info8",              spec(8, 40)},
  {"Info8ShortPalette",  [] { auto s = spec(8, 40); s.paletteEntries = 20; return s; }()},
  {"Info16Rgb555",       spec(16, 40)},
  {"Info16Fields565",    withMasks(spec(16, 40, BF), test::kMasks565)},
  {"Info24",             spec(24, 40)},
  {"Info24Wide",         sized(spec(24, 40), 700, 60)},
  {"Info32",             spec(32, 40)},
  {"Info24TopDown",      topDown(spec(24, 40))},
  {"Info16TopDown565",   topDown(withMasks(spec(16, 40, BF), test::kMasks565))},
  {"Info8TopDown",       topDown(spec(8, 40))},
  {"Info24OneByOne",     sized(spec(24, 40), 1, 1)},
  {"Info24InBands",      sized(spec(24, 40), 1101, 1000)},
  {"Info24TopDownInBands", topDown(sized(spec(24, 40), 1031, 1021))},
  {"Info8InBands",       [] { auto s = sized(spec(8, 40), 1027, 1023); s.paletteEntries = 20; return s; }()},
  {"Info8TopDownInBands", topDown(sized(spec(8, 40), 1030, 1025))},
  {"Rle8",               spec(8, 40, R8)},
  {"Rle8NoFinalEol",     withoutFinalEndOfLine(spec(8, 40, R8))},
  {"Rle8LongRuns",       [] { auto s = sized(spec(8, 40, R8), 600, 4); s.pixel = [](int x, int) { return x < 590 ? 7u : 9u; }; return s; }()},
  {"Rle4",               spec(4, 40, R4)},
  {"Rle4OddWidth",       sized(spec(4, 40, R4), 11, 5)},
  {"Rle4NoFinalEol",     withoutFinalEndOfLine(spec(4, 40, R4))},
  {"Core1",              spec(1, 12)},
  {"Core4",              spec(4, 12)},
  {"Core8",              spec(8, 12)},
  {"Core24",             spec(24, 12)},
  {"Os2Short8",          spec(8, 16)},
  {"Os2Short24",         spec(24, 16)},
  {"Os2Medium4",         spec(4, 36)},
  {"Os2Full8",           spec(8, 64)},
  {"Os2Full24",          spec(24, 64)},
  {"Os2FullRle8",        spec(8, 64, R8)},
  {"Os2FullRle4",        spec(4, 64, R4)},
  {"V2Info24",           spec(24, 52)},
  {"V2Info16Fields565",  withMasks(spec(16, 52, BF), test::kMasks565)},
  {"V3Info32Fields",     withMasks(spec(32, 56, BF), test::kMasksBgra)},
  {"V4Info8",            spec(8, 108)},
  {"V4Info24",           spec(24, 108)},
  {"V4Info32",           spec(32, 108)},
  {"V4Info32Fields",     withMasks(spec(32, 108, BF), test::kMasksBgra)},
  {"V4Info16Fields555",  withMasks(spec(16, 108, BF), test::kMasks555)},
  {"V4Info16Fields565",  withMasks(spec(16, 108, BF), test::kMasks565)},
  {"V4Info16Rgb",        spec(16, 108)},
  {"V4Rle8",             spec(8, 108, R8)},
  {"V5Info4",            spec(4, 124)},
  {"V5Info24",           spec(24, 124)},
  {"V5Info32",           spec(32, 124)},
  {"V5Info32Fields",     withMasks(spec(32, 124, BF), test::kMasksBgra)},
  {"V5Info16Fields565",  withMasks(spec(16, 124, BF), test::kMasks565)},
  {"V5Info24TopDown",    topDown(spec(24, 124))},
  {"V5Rle4",             spec(4, 124, R4)},
};
// clang-format on

class ValidBitmap : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidBitmap, DecodesToThePictureItHolds) {
  const BmpSpec& s = GetParam().spec;
  test::TempDir dir;
  Bitmap dib = readBytes(dir, test::makeBmp(s));
  ASSERT_TRUE(dib);
  EXPECT_EQ(test::comparePicture(dib.get(), s), "");
}

TEST_P(ValidBitmap, EqualsTheDecodersOwnReadingOfThePlainForm) {
  const BmpSpec& s = GetParam().spec;
  test::TempDir dir;
  Bitmap ours = readBytes(dir, test::makeBmp(s));
  Bitmap reference = decodeDirectly(test::makeBmp(plainForm(s)));
  ASSERT_TRUE(reference) << "the decoder refuses the plain form";
  EXPECT_EQ(compareBitmaps(ours.get(), reference.get()), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ValidBitmap, ::testing::ValuesIn(kValidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The resolution of an uncompressed picture is kept as the decoder keeps it,
// a negative one included.
TEST(BitmapReader, KeepsTheResolutionAsTheDecoderDoes) {
  for (int bits : {8, 24})
    for (std::int32_t dpm : {0, 3780, -5}) {
      std::string bytes = test::makeBmp(spec(bits, 40));
      test::putLe32(bytes, 38, static_cast<std::uint32_t>(dpm));
      test::putLe32(bytes, 42, static_cast<std::uint32_t>(dpm * 2));
      test::TempDir dir;
      Bitmap ours = readBytes(dir, bytes);
      Bitmap reference = decodeDirectly(bytes);
      ASSERT_TRUE(ours && reference);
      EXPECT_EQ(compareBitmaps(ours.get(), reference.get()), "") << bits << " bits, " << dpm;
      EXPECT_EQ(FreeImage_GetDotsPerMeterX(ours.get()), FreeImage_GetDotsPerMeterX(reference.get())) << dpm;
      EXPECT_EQ(FreeImage_GetDotsPerMeterY(ours.get()), FreeImage_GetDotsPerMeterY(reference.get())) << dpm;
    }
}

TEST(BitmapReader, ReadsWhateverTheExtension) {
  test::TempDir dir;
  const std::string bytes = test::makeBmp(spec(24, 40));
  for (const char* name : {"a.rle", "b.dib", "c.jpg", "noextension"}) EXPECT_TRUE(readBytes(dir, bytes, name)) << name;
}

TEST(BitmapReader, RleDeltaLeavesSkippedPixelsAtIndexZero) {
  // 6x3 RLE8, bottom row first: four 5s and a delta of (0, +1) to x 4 of the
  // middle row, two 9s and end-of-line, then a full top row of 3s.
  BmpSpec s = sized(spec(8, 40, R8), 6, 3);
  s.pixelData = std::string("\x04\x05" "\0\x02\0\x01" "\x02\x09" "\0\0" "\x06\x03" "\0\x01", 14);
  s.pixel = [](int x, int y) -> std::uint32_t {
    if (y == 2) return x < 4 ? 5 : 0;
    if (y == 1) return x < 4 ? 0 : 9;
    return 3;
  };
  test::TempDir dir;
  Bitmap dib = readBytes(dir, test::makeBmp(s));
  ASSERT_TRUE(dib);
  EXPECT_EQ(test::comparePicture(dib.get(), s), "");
}

// ---------------------------------------------------------- hostile files

// A file to reject: its first bytes and, when larger, the size it is
// extended to with a hole (so a test can declare gigabytes cheaply).
struct Hostile {
  std::string bytes;
  std::int64_t size = 0;
};

struct HostileCase {
  const char* name;
  Hostile (*make)();
};

std::string valid(BmpSpec s) { return test::makeBmp(s); }

std::string patched32(std::string bytes, std::size_t at, std::uint32_t value) {
  test::putLe32(bytes, at, value);
  return bytes;
}

std::string patched16(std::string bytes, std::size_t at, std::uint16_t value) {
  test::putLe16(bytes, at, value);
  return bytes;
}

std::string cut(std::string bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

std::string withSize(std::string bytes, std::uint32_t width, std::uint32_t height) {
  return patched32(patched32(std::move(bytes), test::kBmpWidthAt, width), test::kBmpHeightAt, height);
}

std::string rle8(int width, int height, std::string stream) {
  BmpSpec s = sized(spec(8, 40, R8), width, height);
  s.pixelData = std::move(stream);
  return test::makeBmp(s);
}

std::string bytes(const char* text, std::size_t length) { return std::string(text, length); }

// clang-format off
const HostileCase kHostileCases[] = {
  {"ZeroBytes",             [] { return Hostile{""}; }},
  {"MagicOnly",             [] { return Hostile{"BM"}; }},
  {"Jpeg",                  [] { return Hostile{bytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0", 20) + std::string(200, '\0')}; }},
  {"ArrayMagic",            [] { auto b = valid(spec(24, 40)); b[1] = 'A'; return Hostile{b}; }},
  {"HeaderSize8",           [] { return Hostile{patched32(valid(spec(24, 40)), test::kBmpHeaderSizeAt, 8)}; }},
  {"HeaderSize65",          [] { return Hostile{patched32(valid(spec(24, 124)), test::kBmpHeaderSizeAt, 65)}; }},
  {"HeaderSize100",         [] { return Hostile{patched32(valid(spec(24, 124)), test::kBmpHeaderSizeAt, 100)}; }},
  {"HeaderPastEndOfFile",   [] { return Hostile{valid(spec(24, 124)).substr(0, 100)}; }},
  {"Planes2",               [] { return Hostile{patched16(valid(spec(24, 40)), test::kBmpPlanesAt, 2)}; }},
  {"BitCount0",             [] { return Hostile{patched16(valid(spec(24, 40)), test::kBmpBitCountAt, 0)}; }},
  {"BitCount64",            [] { return Hostile{patched16(valid(spec(32, 40)), test::kBmpBitCountAt, 64)}; }},
  {"Rle8With4Bits",         [] { return Hostile{patched32(valid(spec(4, 40, R4)), test::kBmpCompressionAt, 1)}; }},
  {"Rle4With8Bits",         [] { return Hostile{patched32(valid(spec(8, 40, R8)), test::kBmpCompressionAt, 2)}; }},
  {"BitFieldsWith24Bits",   [] { return Hostile{patched32(valid(spec(24, 40)), test::kBmpCompressionAt, 3)}; }},
  {"BitFieldsWith8Bits",    [] { return Hostile{patched32(valid(spec(8, 40)), test::kBmpCompressionAt, 3)}; }},
  {"JpegCompression",       [] { return Hostile{patched32(valid(spec(24, 40)), test::kBmpCompressionAt, 4)}; }},
  {"Os2Huffman",            [] { return Hostile{patched32(valid(spec(1, 64)), test::kBmpCompressionAt, 3)}; }},
  {"Os2Rle24",              [] { return Hostile{patched32(valid(spec(24, 64)), test::kBmpCompressionAt, 4)}; }},
  {"WidthZero",             [] { return Hostile{patched32(valid(spec(24, 40)), test::kBmpWidthAt, 0)}; }},
  {"WidthNegative",         [] { return Hostile{patched32(valid(spec(24, 40)), test::kBmpWidthAt, static_cast<std::uint32_t>(-5))}; }},
  {"WidthOverMaximum",      [] { return Hostile{patched32(valid(spec(8, 40)), test::kBmpWidthAt, 65501)}; }},
  {"HeightZero",            [] { return Hostile{patched32(valid(spec(24, 40)), test::kBmpHeightAt, 0)}; }},
  {"HeightIntMin",          [] { return Hostile{patched32(valid(spec(24, 40)), test::kBmpHeightAt, 0x80000000u)}; }},
  {"HeightOverMaximum",     [] { return Hostile{patched32(valid(spec(1, 40)), test::kBmpHeightAt, static_cast<std::uint32_t>(-65501))}; }},
  {"TopDownRle8",           [] { return Hostile{patched32(valid(spec(8, 40, R8)), test::kBmpHeightAt, static_cast<std::uint32_t>(-3))}; }},
  {"TopDownRle4",           [] { return Hostile{patched32(valid(spec(4, 40, R4)), test::kBmpHeightAt, static_cast<std::uint32_t>(-3))}; }},
  {"PaletteOverlapsPixels", [] { return Hostile{patched32(valid(spec(8, 40)), test::kBmpPixelOffsetAt, 54 + 100)}; }},
  {"ColoursUsedOverlap",    [] { return Hostile{patched32(valid([] { auto s = spec(8, 40); s.paletteEntries = 16; return s; }()), test::kBmpColoursUsedAt, 200)}; }},
  {"MasksOverlapPixels",    [] { return Hostile{patched32(valid(withMasks(spec(16, 40, BF), test::kMasks565)), test::kBmpPixelOffsetAt, 58)}; }},
  {"MasksCutByEndOfFile",   [] { return Hostile{patched32(valid(withMasks(spec(16, 40, BF), test::kMasks565)).substr(0, 62), test::kBmpPixelOffsetAt, 60)}; }},
  {"PixelOffsetAtEnd",      [] { auto b = valid(spec(24, 40)); return Hostile{patched32(b, test::kBmpPixelOffsetAt, static_cast<std::uint32_t>(b.size()))}; }},
  {"PixelOffsetPastEnd",    [] { return Hostile{patched32(valid(spec(24, 40)), test::kBmpPixelOffsetAt, 0xFFFFFFF0u)}; }},
  {"Truncated1",            [] { return Hostile{cut(valid(spec(1, 40)), 1)}; }},
  {"Truncated8",            [] { return Hostile{cut(valid(spec(8, 40)), 1)}; }},
  {"Truncated16",           [] { return Hostile{cut(valid(spec(16, 40)), 1)}; }},
  {"Truncated24",           [] { return Hostile{cut(valid(spec(24, 40)), 1)}; }},
  {"Truncated32",           [] { return Hostile{cut(valid(spec(32, 108)), 1)}; }},
  {"Truncated24TopDown",    [] { return Hostile{cut(valid(topDown(spec(24, 40))), 1)}; }},
  {"Declares20000Squared",  [] { return Hostile{withSize(valid(spec(24, 40)), 20000, 20000)}; }},
  {"CoreDeclares65000Sq",   [] { return Hostile{patched16(patched16(valid(spec(24, 12)), 18, 65000), 20, 65000)}; }},
  {"CoreDeclares65535Sq",   [] { return Hostile{patched16(patched16(valid(spec(24, 12)), 18, 65535), 20, 65535)}; }},
  {"RleOnlyEndOf400Mp",     [] { return Hostile{rle8(20000, 20000, bytes("\0\1", 2) + std::string(1000, '\0'))}; }},
  {"Rle4FourGigapixels",    [] { return Hostile{withSize(valid(spec(4, 40, R4)), 65500, 65500), 17 << 20}; }},
  {"BottomUpOver4GiB",      [] { return Hostile{withSize(valid(spec(24, 40)), 65500, 21900), 4'400'000'000}; }},
  {"RleEndsWithoutEnd",     [] { return Hostile{rle8(4, 3, bytes("\x04\x01\0\0\x04\x02", 6))}; }},
  {"RleCutInsideRun",       [] { return Hostile{rle8(8, 2, bytes("\0\x06\1\2\3", 5))}; }},
  {"Rle8AbsoluteOverrun",   [] { return Hostile{rle8(4, 2, bytes("\0\x05\1\2\3\4\5\0\0\0\0\1", 12))}; }},
  {"RleDeltaPastRowEnd",    [] { return Hostile{rle8(4, 2, bytes("\0\x02\x05\0\x01\x01\0\1", 8))}; }},
  {"RleRunAfterFullRow",    [] { return Hostile{rle8(4, 2, bytes("\x04\x01\x02\x01\0\1", 6))}; }},
};
// clang-format on

long peakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class HostileBitmap : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileBitmap, IsRejectedWithoutTakingMemory) {
  Hostile input = GetParam().make();
  test::TempDir dir;
  const auto path = dir / "in.bmp";
  test::writeFile(path, input.bytes);
  if (input.size) std::filesystem::resize_file(path, static_cast<std::uintmax_t>(input.size));
  const long before = peakResidentKb();
  std::string reason;
  Bitmap dib(readBitmap(path.string(), &reason));
  EXPECT_FALSE(dib);
  EXPECT_FALSE(reason.empty());
  EXPECT_LT(peakResidentKb() - before, 32 * 1024) << "kilobytes taken";
}

INSTANTIATE_TEST_SUITE_P(Classes, HostileBitmap, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapReader, RefusesWhatIsNotARegularFile) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.bmp").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.bmp");
  for (const std::string& path : {(dir / "pipe.bmp").string(), (dir / "folder.bmp").string(),
                                 (dir / "missing.bmp").string(), std::string("/dev/null")})
    EXPECT_EQ(readBitmap(path), nullptr) << path;
}

TEST(BitmapReader, AcceptsAPictureOfTheLargestSide) {
  // Bounded by its file, not by a fixed pixel count: 65500 x 2, 8 bits.
  test::TempDir dir;
  Bitmap dib = readBytes(dir, valid(sized(spec(8, 40), 65500, 2)));
  ASSERT_TRUE(dib);
  EXPECT_EQ(FreeImage_GetWidth(dib.get()), 65500u);
}

TEST(BitmapReader, RleEndingEarlyLeavesTheRestAtIndexZero) {
  BmpSpec s = sized(spec(8, 40, R8), 7, 4);
  s.pixelData = bytes("\x03\x02\0\1", 4);
  s.pixel = [](int x, int y) -> std::uint32_t { return y == 3 && x < 3 ? 2 : 0; };
  test::TempDir dir;
  Bitmap dib = readBytes(dir, test::makeBmp(s));
  ASSERT_TRUE(dib);
  EXPECT_EQ(test::comparePicture(dib.get(), s), "");
}

// A complaint reaches the collector around the call and each one it is inside of.
TEST(BitmapReader, DecoderComplaintsGoToEveryCollectorAround) {
  const DecoderMessages outer;
  std::vector<std::string> inner;
  {
    const DecoderMessages heard;
    std::string notABitmap = "BM" + std::string(60, '\x7F');
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(notABitmap.data()), 62);
    FreeImage_Unload(FreeImage_LoadFromMemory(FIF_BMP, memory, 0));
    FreeImage_CloseMemory(memory);
    inner = heard.messages();
  }
  EXPECT_FALSE(inner.empty());
  EXPECT_EQ(outer.messages(), inner);
}

TEST(BitmapReader, ReadsFromSeveralThreadsAtOnce) {
  test::TempDir dir;
  const BmpSpec kinds[] = {spec(24, 124), spec(8, 40, R8), spec(16, 108, BF), spec(4, 12)};
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i) {
    const auto path = dir / ("t" + std::to_string(i) + ".bmp");
    test::writeBmp(path, kinds[i]);
    threads.emplace_back([&good, path, &kinds, i] {
      for (int round = 0; round < 20; ++round) {
        Bitmap dib(readBitmap(path.string()));
        if (test::comparePicture(dib.get(), kinds[i]).empty()) ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 80);
}

}  // namespace
}  // namespace tarvex
