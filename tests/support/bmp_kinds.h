// Bitmaps of the kinds that need more than FreeImage's own reader: bit-field
// masks of any layout, alpha, 2-bit and 64-bit pixels, RLE24, Huffman 1D,
// embedded JPEG and PNG, colour profiles. Each comes with the picture it must
// decode to. The reader's tests, the end-to-end runs and the fuzz seed corpus
// share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::test {

// clang-format off
inline constexpr std::int32_t kKindPelsX = 3780;   // 96 dpi
inline constexpr std::int32_t kKindPelsY = 11811;  // 300 dpi
// clang-format on

struct BitmapKind {
  std::string name;
  std::string bytes;                    // the whole file
  int width = 0;
  int height = 0;
  int depth = 0;                        // bits per pixel of the decoded picture
  std::vector<std::uint32_t> expected;  // 0xAARRGGBB per pixel, top row first
  int tolerance = 0;                    // per channel: 0 for lossless kinds
  std::string profile;                  // the embedded colour profile, if any
};

// Every kind, each one small.
std::vector<BitmapKind> bitmapKinds();

// The fields a hand-made header needs, for files these kinds do not cover.
struct RawBmp {
  int headerSize = 40;
  int width = 0;
  int height = 0;                       // negative: top-down
  int bitCount = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;     // red, green, blue[, alpha]: in the header or after it
  std::vector<std::uint32_t> palette;   // 0xRRGGBB entries
  std::string pixels;                   // the pixel data as stored
  std::uint32_t colourSpace = 0;        // V4/V5: 'sRGB', 'MBED', 'LINK'
  std::string profile;                  // V5: data after the pixels, at the profile offset
};
std::string rawBmp(const RawBmp& spec);

// A small well-formed ICC profile header of `size` bytes for colour space
// "RGB " or "GRAY".
std::string iccProfile(std::size_t size, const char* colourSpace = "RGB ");

// The small embedded-JPEG kind (24 x 16) damaged as the reader must refuse
// it: its stream cut halfway through the scan, by the file's end or by the
// header's image size, or whole under a header of another size (4 x 2).
enum class JpegDamage { CutInHalf, SizedShort, OtherSize };
std::string damagedEmbeddedJpeg(JpegDamage damage);

// The profile that a JPEG file carries in its APP2 "ICC_PROFILE" segments,
// joined in order; "" when there is none.
std::string jpegIccProfile(const std::string& jpeg);

// The density of the JFIF segment: unit (1 = per inch) and both densities.
struct JfifDensity {
  int unit = -1;
  int x = 0;
  int y = 0;
};
JfifDensity jfifDensity(const std::string& jpeg);

}  // namespace tarvex::test
