// Windows bitmaps of every kind, written in code: the reader's tests and the
// end-to-end runs make their input files with this builder.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::test {

enum class BmpCompression { None, Rle8, Rle4, BitFields };

// Field offsets inside a written file, for tests that damage one field.
// Info header fields hold for every header size except the 12-byte one.
// clang-format off
inline constexpr std::size_t kBmpFileSizeAt    = 2;
inline constexpr std::size_t kBmpPixelOffsetAt = 10;
inline constexpr std::size_t kBmpHeaderSizeAt  = 14;
inline constexpr std::size_t kBmpWidthAt       = 18;
inline constexpr std::size_t kBmpHeightAt      = 22;
inline constexpr std::size_t kBmpPlanesAt      = 26;
inline constexpr std::size_t kBmpBitCountAt    = 28;
inline constexpr std::size_t kBmpCompressionAt = 30;
inline constexpr std::size_t kBmpImageSizeAt   = 34;
inline constexpr std::size_t kBmpColoursUsedAt = 46;
// clang-format on

// 16-bit and 32-bit channel masks: red, green, blue, alpha.
struct BmpMasks {
  std::uint32_t red, green, blue, alpha;
};
inline constexpr BmpMasks kMasks555{0x7C00, 0x03E0, 0x001F, 0};
inline constexpr BmpMasks kMasks565{0xF800, 0x07E0, 0x001F, 0};
inline constexpr BmpMasks kMasksBgra{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

struct BmpSpec {
  int width = 5;
  int height = 3;                  // rows of the picture, always positive here
  int bitCount = 24;               // 1, 4, 8, 16, 24 or 32
  int headerSize = 40;             // 12, 16..64 (OS/2 2.x), 40, 52, 56, 108, 124
  BmpCompression compression = BmpCompression::None;
  bool topDown = false;            // stored with a negative height, first row on top
  BmpMasks masks = kMasks555;      // used by 16/32-bit pictures with bit fields
  int paletteEntries = 0;          // entries written for <= 8 bits; 0 = all of them
  bool rleFinalEndOfLine = true;   // end the last RLE row with end-of-line, as encoders do
  // Index (<= 8 bits) or 0xAARRGGBB colour (16..32 bits) of a pixel, y = 0 on
  // top; empty = a fixed pattern that differs from pixel to pixel.
  std::function<std::uint32_t(int x, int y)> pixel;
  std::optional<std::string> pixelData;  // stored as the pixel data instead of encoding `pixel`
};

// The whole file as bytes.
std::string makeBmp(const BmpSpec& spec);
// Writes makeBmp(spec) to `path`.
void writeBmp(const std::filesystem::path& path, const BmpSpec& spec);
// Writes a 24-bit bitmap of random pixels, row by row, however large: noise
// is what a JPEG encoder codes to the most bytes.
void writeNoiseBmp(const std::filesystem::path& path, int width, int height);

// The pixel value of the picture at (x, y), y = 0 on top (see BmpSpec::pixel).
std::uint32_t bmpPixel(const BmpSpec& spec, int x, int y);
// Palette entry i as 0xRRGGBB.
std::uint32_t bmpPaletteColour(int index);
// Just the encoded pixel data (RLE stream or rows in file order).
std::string bmpPixelData(const BmpSpec& spec);

// Little-endian writes into a file made by makeBmp.
void putLe16(std::string& bytes, std::size_t at, std::uint16_t value);
void putLe32(std::string& bytes, std::size_t at, std::uint32_t value);

// Compares a decoded bitmap with the picture `spec` describes: size, depth,
// palette, and every pixel as stored (raw 16-bit words, BGR(A) bytes).
// Returns an empty text when they agree, else what differs first.
std::string comparePicture(FIBITMAP* dib, const BmpSpec& spec);

}  // namespace tarvex::test
