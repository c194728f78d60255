// What the bitmap reader learns from a file's headers, and the small tools its
// decoders share. Internal to the reader and its decoders.
#pragma once

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/bitmap.h"
#include "engine/pool/bands.h"
#include "platform/input_file.h"

namespace tarvex {

// clang-format off
inline constexpr std::int64_t kFileHeaderSize = 14;
inline constexpr std::int64_t kInfoHeaderSize = 40;
inline constexpr std::int64_t kMaxSide        = 65500;        // the largest JPEG side
inline constexpr std::int64_t kCompressedMinPixels = 16 * 1000 * 1000;
inline constexpr std::int64_t kPixelsPerByte  = 256;          // most pixels one compressed byte may describe
inline constexpr std::size_t  kReadChunk      = 64 * 1024;
// clang-format on

enum class HeaderKind { Core, Os2, Windows };

// How the pixel data is stored, after the compression code has been read in
// the light of the header kind and the depth.
enum class Encoding { Plain, Rle8, Rle4, BitFields, Rle24, Huffman1d, Jpeg, Png };

// Channel masks of a bit-field picture, in the order red, green, blue, alpha.
using ChannelMasks = std::array<std::uint32_t, 4>;

struct BitmapLayout {
  HeaderKind kind = HeaderKind::Windows;
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;         // rows, positive
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = 0;   // as stored in the file
  Encoding encoding = Encoding::Plain;
  ChannelMasks masks{};
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::vector<RGBQUAD> palette;    // the colour table of a <= 8-bit picture
  std::uint32_t imageSize = 0;     // the header's size of the pixel data (0 = not given)
  std::int64_t pixelOffset = 0;    // where the pixel data starts in the file
  std::int64_t pixelBytes = 0;     // bytes of pixel data handed to the decoder
  bool endsRle = false;            // an end-of-bitmap follows the handed-over data
  std::int64_t profileOffset = 0;  // an embedded colour profile in the file, or size 0
  std::int64_t profileSize = 0;
};

inline std::uint32_t le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
inline std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline bool readExactly(const InputFile& file, std::int64_t offset, void* buffer, std::size_t length) {
  return file.readAt(offset, buffer, length) == static_cast<std::int64_t>(length);
}

// Bytes of one stored row: a whole number of 32-bit words.
inline std::int64_t rowStride(std::int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

// FreeImage's reader reads bottom-up rows in one call whose size is 32 bits
// wide, so beyond 4 GiB it would read only a part: such files stay refused by
// every decoder of those rows. "" or why the file is refused.
std::string bottomUpReadProblem(const BitmapLayout& layout);

// Compressed data may not describe more than `pixelsPerByte` pixels per byte
// (and never fewer than 16 million in all), so a tiny file cannot make us
// allocate a huge picture. Returns "" or why the picture is refused; `data`
// names the data ("RLE data").
std::string compressionCapProblem(std::int64_t width, std::int64_t height, std::int64_t dataBytes, const char* data,
                                  std::int64_t pixelsPerByte = kPixelsPerByte);

// A FreeImage picture of the layout's size with its resolution; empty with
// `reason` when there is no memory for it.
Bitmap allocatePicture(const BitmapLayout& layout, int bpp, std::string& reason);

// A picture for data decoded as a stream from the pixel offset to the end of
// the file, once the data passes compressionCapProblem; empty with `reason`.
Bitmap allocateForStream(const InputFile& file, const BitmapLayout& layout, int bpp, const char* data,
                         std::int64_t pixelsPerByte, std::string& reason);

// An alpha channel that is 0 everywhere carries no transparency: the 32-bit
// picture is made opaque.
void makeOpaque(FIBITMAP* dib);
// True when every alpha byte of the 32-bit picture is 0.
bool alphaAllZero(FIBITMAP* dib);

// Reads a file forward through a small buffer, one byte at a time.
class ByteReader {
 public:
  ByteReader(const InputFile& file, std::int64_t from, std::int64_t end)
      : file_(file), pos_(from), end_(end) {}
  std::int64_t position() const { return pos_; }
  bool next(std::uint8_t& byte) {
    if (at_ == filled_ && !refill()) return false;
    byte = buffer_[at_++];
    ++pos_;
    return true;
  }
  // Reads `count` bytes into `out`.
  bool take(std::uint8_t* out, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
      if (!next(out[i])) return false;
    return true;
  }
  bool skip(std::int64_t count) {
    std::uint8_t ignored;
    for (std::int64_t i = 0; i < count; ++i)
      if (!next(ignored)) return false;
    return true;
  }

 private:
  bool refill() {
    if (pos_ >= end_) return false;
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kReadChunk, end_ - pos_));
    std::int64_t n = file_.readAt(pos_, buffer_.data(), want);
    if (n <= 0) return false;
    at_ = 0;
    filled_ = static_cast<std::size_t>(n);
    return true;
  }
  const InputFile& file_;
  std::int64_t pos_;
  std::int64_t end_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kReadChunk);
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
};

// Turns one stored row into its scanline.
using RowConverter = std::function<void(const std::uint8_t* stored, BYTE* scanline)>;

// Reads the stored rows of an uncompressed picture and hands each with its
// scanline of `dib` to `convert`; a large picture is done in bands of rows on
// several threads, so `convert` must be safe to call from them. Returns ""
// or why the rows could not be read.
std::string convertStoredRows(BandPool& pool, const InputFile& file, const BitmapLayout& layout, FIBITMAP* dib,
                              const RowConverter& convert);

// `dib` when the decode gave no reason to refuse it; otherwise it is unloaded.
inline Bitmap unlessRefused(Bitmap dib, const std::string& reason) {
  if (reason.empty()) return dib;
  return nullptr;
}

// The decoders of the kinds FreeImage's own reader does not read right. Each
// takes a layout whose headers have been checked and returns the picture, or
// an empty bitmap with `reason` saying why.
using PictureDecoder = Bitmap (*)(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason);

Bitmap decodeBitFields(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason);
Bitmap decodeTwoBit(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason);
Bitmap decodeWideBgra(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason);
Bitmap decodeRle24(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason);
Bitmap decodeHuffman1d(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason);
Bitmap decodeEmbedded(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason);

// While it lives, collects the messages the decoder library sends on this
// thread: its JPEG decoder only warns about a stream that stops short or is
// damaged, and goes on with grey rows. convertFile keeps one around each
// file, so its job carries every message for the debug listing.
class DecoderMessages {
 public:
  DecoderMessages();
  ~DecoderMessages();
  DecoderMessages(const DecoderMessages&) = delete;
  DecoderMessages& operator=(const DecoderMessages&) = delete;
  const std::vector<std::string>& messages() const { return messages_; }
  // Kept here and by each collector this one is inside of.
  void add(const std::string& message);

 private:
  std::vector<std::string> messages_;
  DecoderMessages* outer_;
};

// Why bit-field masks cannot be decoded ("" when they can): each mask one
// contiguous run of bits inside the pixel, none overlapping.
std::string maskProblem(const ChannelMasks& masks, int bitCount);

}  // namespace tarvex
