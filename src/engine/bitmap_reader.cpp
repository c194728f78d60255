#include "engine/bitmap_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/input_file.h"

// The decoder of the FreeImage build we link accepts only the 40-byte info
// header, trusts the sizes a file declares and fails on the end-of-line that
// ordinary RLE8 encoders write before end-of-bitmap. So every file is checked
// here first and handed to it as a 40-byte-header bitmap, streamed from the
// same descriptor: the headers rebuilt in memory, the pixel data read in place.

namespace tarvex {

namespace {

// clang-format off
constexpr std::uint32_t kRgb       = 0;
constexpr std::uint32_t kRle8      = 1;
constexpr std::uint32_t kRle4      = 2;
constexpr std::uint32_t kBitFields = 3;

constexpr std::int64_t kFileHeaderSize    = 14;
constexpr std::int64_t kInfoHeaderSize    = 40;
constexpr std::int64_t kLargestHeader     = 124;
constexpr std::int64_t kMaxSide           = 65500;          // the largest JPEG side
constexpr std::int64_t kRlePixelsPerByte  = 256;
constexpr std::int64_t kRleMinPixels      = 16 * 1000 * 1000;
constexpr std::int64_t kMaxSingleRead     = UINT32_MAX;     // the decoder reads bottom-up data in one 32-bit-sized call
constexpr std::int64_t kRle4MaxPixels     = INT32_MAX;      // the RLE4 decoder counts its pixels in 32 bits
constexpr std::size_t  kReadChunk         = 64 * 1024;
// clang-format on

enum class HeaderKind { Core, Os2, Windows };

// What the checks learnt about the file: enough to present it to the decoder.
struct BitmapLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;         // rows, positive
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = kRgb;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue with bit fields
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::vector<RGBQUAD> palette;    // the colour table of a <= 8-bit picture
  std::int64_t pixelOffset = 0;    // where the pixel data starts in the file
  std::int64_t pixelBytes = 0;     // bytes of it handed to the decoder
  bool endsRle = false;            // an end-of-bitmap follows the handed-over data
};

std::uint32_t le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void putLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putLe32(std::uint8_t* p, std::uint32_t v) {
  putLe16(p, v & 0xFFFF);
  putLe16(p + 2, v >> 16);
}

bool readExactly(const InputFile& file, std::int64_t offset, void* buffer, std::size_t length) {
  return file.readAt(offset, buffer, length) == static_cast<std::int64_t>(length);
}

// ---------------------------------------------------------------- headers

std::optional<HeaderKind> headerKind(std::uint32_t size) {
  if (size == 12) return HeaderKind::Core;
  if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) return HeaderKind::Windows;
  if (size >= 16 && size <= 64) return HeaderKind::Os2;
  return std::nullopt;
}

bool validDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Compression fits the depth: RLE8 only with 8 bits, RLE4 with 4, bit fields
// with 16 or 32. OS/2 uses 3 and 4 for Huffman and RLE24, which we do not read.
bool validCompression(HeaderKind kind, std::uint32_t compression, int bits) {
  switch (compression) {
    case kRgb: return true;
    case kRle8: return bits == 8;
    case kRle4: return bits == 4;
    case kBitFields: return kind == HeaderKind::Windows && (bits == 16 || bits == 32);
    default: return false;
  }
}

// Reads the fields of the info header. `info` points at it in the file.
bool parseInfoHeader(const std::uint8_t* info, std::uint32_t size, HeaderKind kind,
                     BitmapLayout& layout, std::uint32_t& coloursUsed) {
  std::int64_t rawHeight = 0;
  if (kind == HeaderKind::Core) {
    layout.width = le16(info + 4);
    rawHeight = le16(info + 6);
    if (le16(info + 8) != 1) return false;
    layout.bitCount = static_cast<int>(le16(info + 10));
  } else {
    layout.width = static_cast<std::int32_t>(le32(info + 4));
    rawHeight = static_cast<std::int32_t>(le32(info + 8));
    if (le16(info + 12) != 1) return false;
    layout.bitCount = static_cast<int>(le16(info + 14));
    layout.compression = size >= 20 ? le32(info + 16) : kRgb;
    layout.xPelsPerMeter = size >= 28 ? static_cast<std::int32_t>(le32(info + 24)) : 0;
    layout.yPelsPerMeter = size >= 32 ? static_cast<std::int32_t>(le32(info + 28)) : 0;
    coloursUsed = size >= 36 ? le32(info + 32) : 0;
  }
  if (rawHeight == 0 || rawHeight == INT32_MIN) return false;
  layout.topDown = rawHeight < 0;
  layout.height = rawHeight < 0 ? -rawHeight : rawHeight;
  if (layout.width < 1 || layout.width > kMaxSide || layout.height > kMaxSide) return false;
  if (!validDepth(layout.bitCount)) return false;
  if (!validCompression(kind, layout.compression, layout.bitCount)) return false;
  // Compressed rows cannot be stored top-down.
  return !layout.topDown || layout.compression == kRgb || layout.compression == kBitFields;
}

// Masks sit right after the 14 + 40 bytes in every Windows layout: after a
// 40-byte header, or inside the larger ones. They must be in the file and end
// before the pixels. Returns where the colour table starts.
std::optional<std::int64_t> readMasks(const InputFile& file, std::uint32_t headerSize,
                                      BitmapLayout& layout) {
  std::int64_t tableStart = kFileHeaderSize + headerSize;
  if (layout.compression != kBitFields) return tableStart;
  constexpr std::int64_t maskAt = kFileHeaderSize + kInfoHeaderSize;
  if (headerSize == kInfoHeaderSize) tableStart += 12;
  if (maskAt + 12 > layout.pixelOffset) return std::nullopt;
  std::uint8_t raw[12];
  if (!readExactly(file, maskAt, raw, sizeof raw)) return std::nullopt;
  for (int i = 0; i < 3; ++i) layout.masks[static_cast<std::size_t>(i)] = le32(raw + 4 * i);
  return tableStart;
}

// The colour table of a 1/4/8-bit picture: the entries the file holds, at
// most 2^bitCount. The decoder keeps its grey ramp for any beyond them.
bool readPalette(const InputFile& file, HeaderKind kind, std::int64_t tableStart,
                 std::uint32_t coloursUsed, BitmapLayout& layout) {
  if (layout.bitCount > 8) return true;
  const std::int64_t full = std::int64_t{1} << layout.bitCount;
  const std::int64_t entrySize = kind == HeaderKind::Core ? 3 : 4;
  std::int64_t entries = coloursUsed == 0 || coloursUsed > full ? full : coloursUsed;
  // The 12-byte header has no colour count: the table is what fits before the pixels.
  if (kind == HeaderKind::Core) entries = std::min(entries, (layout.pixelOffset - tableStart) / entrySize);
  if (entries < 1 || tableStart + entries * entrySize > layout.pixelOffset) return false;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(entries * entrySize));
  if (!readExactly(file, tableStart, raw.data(), raw.size())) return false;
  layout.palette.resize(static_cast<std::size_t>(entries));
  for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i) {
    const std::uint8_t* e = raw.data() + i * static_cast<std::size_t>(entrySize);
    layout.palette[i] = RGBQUAD{e[0], e[1], e[2], 0};
  }
  return true;
}

std::optional<BitmapLayout> readHeaders(const InputFile& file) {
  std::uint8_t head[kFileHeaderSize + kLargestHeader] = {};
  const std::int64_t got = file.readAt(0, head, sizeof head);
  if (got < kFileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M') return std::nullopt;
  const std::uint32_t headerSize = le32(head + kFileHeaderSize);
  const auto kind = headerKind(headerSize);
  if (!kind || got < kFileHeaderSize + headerSize) return std::nullopt;
  BitmapLayout layout;
  layout.pixelOffset = le32(head + 10);
  if (layout.pixelOffset >= file.size()) return std::nullopt;
  std::uint32_t coloursUsed = 0;
  if (!parseInfoHeader(head + kFileHeaderSize, headerSize, *kind, layout, coloursUsed)) return std::nullopt;
  const auto tableStart = readMasks(file, headerSize, layout);
  if (!tableStart || *tableStart > layout.pixelOffset) return std::nullopt;
  if (!readPalette(file, *kind, *tableStart, coloursUsed, layout)) return std::nullopt;
  return layout;
}

// ------------------------------------------------------------- pixel data

std::int64_t rowStride(const BitmapLayout& layout) {
  return (layout.width * layout.bitCount + 31) / 32 * 4;
}

// Uncompressed rows must all be in the file: a short file is damaged, not a
// picture with black rows. The decoder reads bottom-up rows in one call whose
// size is 32 bits wide, so beyond 4 GiB it would silently read only a part.
bool checkRows(const InputFile& file, BitmapLayout& layout) {
  layout.pixelBytes = rowStride(layout) * layout.height;
  if (layout.pixelOffset + layout.pixelBytes > file.size()) return false;
  return layout.topDown || layout.pixelBytes <= kMaxSingleRead;
}

// Reads the file forward through a small buffer, one byte at a time.
class ByteReader {
 public:
  ByteReader(const InputFile& file, std::int64_t from) : file_(file), pos_(from) {}
  std::int64_t position() const { return pos_; }
  bool next(std::uint8_t& byte) {
    if (at_ == filled_ && !refill()) return false;
    byte = buffer_[at_++];
    ++pos_;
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
    std::int64_t n = file_.readAt(pos_, buffer_.data(), buffer_.size());
    if (n <= 0) return false;
    at_ = 0;
    filled_ = static_cast<std::size_t>(n);
    return true;
  }
  const InputFile& file_;
  std::int64_t pos_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kReadChunk);
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
};

// Bytes of an absolute run of `count` pixels, padded to a 16-bit boundary.
std::int64_t absoluteRunBytes(std::uint32_t compression, std::int64_t count) {
  return compression == kRle8 ? count + (count & 1) : (count + 3) / 4 * 2;
}

// Walks the RLE stream as the decoder will and finds where the picture ends:
// at end-of-bitmap, or at the end-of-line or delta that leaves the last row.
// The data handed over stops there and gets an end-of-bitmap of its own,
// which is the form the decoder accepts. A stream that runs out first, or
// moves or writes outside the picture, is damaged.
bool scanRle(const InputFile& file, BitmapLayout& layout) {
  ByteReader in(file, layout.pixelOffset);
  std::int64_t x = 0, y = 0;
  for (;;) {
    const std::int64_t opStart = in.position();
    std::uint8_t first, second;
    if (!in.next(first) || !in.next(second)) return false;
    if (first != 0) {  // a run of `first` equal pixels
      if (x >= layout.width) return false;
      x = std::min<std::int64_t>(x + first, layout.width);
      continue;
    }
    if (second == 1) {  // end of bitmap
      layout.pixelBytes = opStart - layout.pixelOffset;
      break;
    }
    if (second == 0) {  // end of line
      x = 0;
      ++y;
    } else if (second == 2) {  // delta
      std::uint8_t dx, dy;
      if (!in.next(dx) || !in.next(dy)) return false;
      x += dx;
      y += dy;
    } else {
      // An absolute run. The RLE8 decoder copies only what fits in the row
      // and then loses its place in the stream, so such a run is refused.
      if (x >= layout.width || (layout.compression == kRle8 && x + second > layout.width)) return false;
      if (!in.skip(absoluteRunBytes(layout.compression, second))) return false;
      x = std::min<std::int64_t>(x + second, layout.width);
    }
    if (y >= layout.height) {
      layout.pixelBytes = opStart - layout.pixelOffset;
      break;
    }
    if (x > layout.width) return false;
  }
  layout.endsRle = true;
  return true;
}

// Compressed data may not describe more than 256 pixels per byte, so a tiny
// file cannot make us allocate a huge picture.
bool checkRle(const InputFile& file, BitmapLayout& layout) {
  const std::int64_t pixels = layout.width * layout.height;
  const std::int64_t dataBytes = file.size() - layout.pixelOffset;
  if (pixels > std::max(kRleMinPixels, kRlePixelsPerByte * dataBytes)) return false;
  if (layout.compression == kRle4 && pixels > kRle4MaxPixels) return false;
  return scanRle(file, layout);
}

bool checkPixelData(const InputFile& file, BitmapLayout& layout) {
  if (layout.compression == kRle8 || layout.compression == kRle4) return checkRle(file, layout);
  return checkRows(file, layout);
}

// ------------------------------------------------------- the decoder's view

// The bitmap as the decoder sees it: rebuilt headers, colour table and masks
// in memory, then the pixel data read from the file, then for RLE an
// end-of-bitmap.
class BitmapView {
 public:
  BitmapView(const InputFile& file, const BitmapLayout& layout) : file_(file), layout_(layout) {
    buildHeaders();
  }

  std::int64_t size() const { return headerBytes() + layout_.pixelBytes + tailBytes(); }
  std::int64_t position = 0;

  // Copies up to `length` bytes at `position`; returns how many.
  std::int64_t read(std::uint8_t* out, std::int64_t length) {
    std::int64_t done = 0;
    while (done < length && position < size()) {
      std::int64_t n = readPart(out + done, length - done);
      if (n <= 0) break;
      done += n;
      position += n;
    }
    return done;
  }

 private:
  std::int64_t headerBytes() const { return static_cast<std::int64_t>(headers_.size()); }
  std::int64_t tailBytes() const { return layout_.endsRle ? 2 : 0; }

  std::int64_t readPart(std::uint8_t* out, std::int64_t length) {
    const std::int64_t pixelEnd = headerBytes() + layout_.pixelBytes;
    if (position < headerBytes()) {
      std::int64_t n = std::min(length, headerBytes() - position);
      std::memcpy(out, headers_.data() + position, static_cast<std::size_t>(n));
      return n;
    }
    if (position < pixelEnd) return readPixels(out, std::min(length, pixelEnd - position));
    static constexpr std::uint8_t kEndOfBitmap[2] = {0, 1};
    std::int64_t n = std::min(length, size() - position);
    std::memcpy(out, kEndOfBitmap + (position - pixelEnd), static_cast<std::size_t>(n));
    return n;
  }

  // Large reads go straight to the file; the RLE decoders' one-byte reads
  // are served from a buffer.
  std::int64_t readPixels(std::uint8_t* out, std::int64_t length) {
    const std::int64_t fileAt = layout_.pixelOffset + (position - headerBytes());
    if (length >= static_cast<std::int64_t>(kReadChunk))
      return file_.readAt(fileAt, out, static_cast<std::size_t>(length));
    if (fileAt < bufferAt_ || fileAt >= bufferAt_ + bufferFilled_) {
      const std::int64_t limit = layout_.pixelOffset + layout_.pixelBytes - fileAt;
      std::int64_t n = file_.readAt(fileAt, buffer_.data(), static_cast<std::size_t>(std::min<std::int64_t>(kReadChunk, limit)));
      if (n <= 0) return n;
      bufferAt_ = fileAt;
      bufferFilled_ = n;
    }
    std::int64_t n = std::min(length, bufferAt_ + bufferFilled_ - fileAt);
    std::memcpy(out, buffer_.data() + (fileAt - bufferAt_), static_cast<std::size_t>(n));
    return n;
  }

  void buildHeaders() {
    const std::int64_t masks = layout_.compression == kBitFields ? 12 : 0;
    const std::int64_t table = static_cast<std::int64_t>(layout_.palette.size()) * 4;
    headers_.assign(static_cast<std::size_t>(kFileHeaderSize + kInfoHeaderSize + masks + table), 0);
    std::uint8_t* h = headers_.data();
    const auto total = static_cast<std::uint32_t>(std::min<std::int64_t>(size(), UINT32_MAX));
    h[0] = 'B';
    h[1] = 'M';
    putLe32(h + 2, total);
    putLe32(h + 10, static_cast<std::uint32_t>(headers_.size()));
    std::uint8_t* info = h + kFileHeaderSize;
    putLe32(info, kInfoHeaderSize);
    putLe32(info + 4, static_cast<std::uint32_t>(layout_.width));
    putLe32(info + 8, static_cast<std::uint32_t>(layout_.topDown ? -layout_.height : layout_.height));
    putLe16(info + 12, 1);
    putLe16(info + 14, static_cast<std::uint32_t>(layout_.bitCount));
    putLe32(info + 16, layout_.compression);
    putLe32(info + 20, static_cast<std::uint32_t>(std::min<std::int64_t>(layout_.pixelBytes + tailBytes(), UINT32_MAX)));
    putLe32(info + 24, static_cast<std::uint32_t>(layout_.xPelsPerMeter));
    putLe32(info + 28, static_cast<std::uint32_t>(layout_.yPelsPerMeter));
    putLe32(info + 32, static_cast<std::uint32_t>(layout_.palette.size()));
    std::uint8_t* rest = info + kInfoHeaderSize;
    if (masks)
      for (std::uint32_t mask : layout_.masks) {
        putLe32(rest, mask);
        rest += 4;
      }
    if (table) std::memcpy(rest, layout_.palette.data(), static_cast<std::size_t>(table));
  }

  const InputFile& file_;
  const BitmapLayout& layout_;
  std::vector<std::uint8_t> headers_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kReadChunk);
  std::int64_t bufferAt_ = 0;
  std::int64_t bufferFilled_ = 0;
};

unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  if (size == 0 || count == 0) return 0;
  auto* view = static_cast<BitmapView*>(handle);
  const std::int64_t want = static_cast<std::int64_t>(size) * count;
  const std::int64_t start = view->position;
  const std::int64_t got = view->read(static_cast<std::uint8_t*>(buffer), want);
  // Whole items only: a partial one is given back so the next read sees it.
  const std::int64_t items = got / size;
  view->position = start + items * size;
  return static_cast<unsigned>(items);
}

unsigned DLL_CALLCONV writeProc(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin) {
  auto* view = static_cast<BitmapView*>(handle);
  const std::int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? view->position : view->size();
  if (base + offset < 0) return -1;
  view->position = base + offset;
  return 0;
}

long DLL_CALLCONV tellProc(fi_handle handle) { return static_cast<long>(static_cast<BitmapView*>(handle)->position); }

// ------------------------------------------------------ decoder messages

std::atomic<DecoderMessageSink> messageSink{nullptr};

void forwardMessage(FREE_IMAGE_FORMAT, const char* message) {
  if (DecoderMessageSink sink = messageSink.load(std::memory_order_acquire); sink && message) sink(message);
}

void installMessageHandler() {
  static std::once_flag once;
  std::call_once(once, [] { FreeImage_SetOutputMessage(forwardMessage); });
}

}  // namespace

void setDecoderMessageSink(DecoderMessageSink sink) {
  messageSink.store(sink, std::memory_order_release);
  installMessageHandler();
}

FIBITMAP* readBitmap(const std::string& path) {
  installMessageHandler();
  InputFile file;
  if (!file.open(path)) return nullptr;
  std::optional<BitmapLayout> layout = readHeaders(file);
  if (!layout || !checkPixelData(file, *layout)) return nullptr;
  BitmapView view(file, *layout);
  FreeImageIO io{readProc, writeProc, seekProc, tellProc};
  return FreeImage_LoadFromHandle(FIF_BMP, &io, &view, 0);
}

}  // namespace tarvex
