#include "engine/bmp/bitmap_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/formats.h"
#include "engine/bmp/bitmap_layout.h"
#include "engine/bmp/plain_decoder.h"
#include "platform/input_file.h"

// The decoder of the FreeImage build we link accepts only the 40-byte info
// header, trusts the sizes a file declares and fails on the end-of-line that
// ordinary RLE8 encoders write before end-of-bitmap. So every file is checked
// here first and handed to it as a 40-byte-header bitmap, streamed from the
// same descriptor: the headers rebuilt in memory, the pixel data read in place.
// What it does not decode right (other bit-field masks, alpha masks, 2 and
// 64 bits, RLE24, Huffman 1D, embedded JPEG and PNG) goes to decoders of our
// own (bitmap_layout.h); every refusal says why.

namespace tarvex {

namespace {

// clang-format off
constexpr std::uint32_t kRgb            = 0;
constexpr std::uint32_t kRle8           = 1;
constexpr std::uint32_t kRle4           = 2;
constexpr std::uint32_t kBitFields      = 3;   // Huffman 1D in OS/2 1-bit pictures
constexpr std::uint32_t kJpeg           = 4;   // RLE24 in OS/2 24-bit pictures
constexpr std::uint32_t kPng            = 5;
constexpr std::uint32_t kAlphaBitFields = 6;

constexpr std::uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
constexpr std::uint32_t kProfileLinked   = 0x4C494E4B;  // 'LINK'

constexpr std::int64_t kLargestHeader     = 124;
static_assert(BitmapHead::kBytes == kFileHeaderSize + kLargestHeader);
constexpr std::int64_t kV5HeaderSize      = 124;
constexpr std::int64_t kRle4MaxPixels     = INT32_MAX;      // the RLE4 decoder counts its pixels in 32 bits
// clang-format on

std::string text(std::int64_t value) { return std::to_string(value); }

void putLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putLe32(std::uint8_t* p, std::uint32_t v) {
  putLe16(p, v & 0xFFFF);
  putLe16(p + 2, v >> 16);
}

// ---------------------------------------------------------------- headers

std::optional<HeaderKind> headerKind(std::uint32_t size) {
  if (size == 12) return HeaderKind::Core;
  if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) return HeaderKind::Windows;
  if (size >= 16 && size <= 64) return HeaderKind::Os2;
  return std::nullopt;
}

bool validDepth(const BitmapLayout& layout) {
  switch (layout.bitCount) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
    case 64: return layout.kind == HeaderKind::Windows;
    default: return false;
  }
}

// Reads the compression code in the light of the header kind and the depth:
// OS/2 gives 3 and 4 to Huffman 1D and RLE24, which Windows never pairs with
// 1 or 24 bits. `sniff` holds the first bytes of the pixel data.
std::optional<Encoding> encodingOf(const BitmapLayout& layout, const std::uint8_t* sniff) {
  const bool windows = layout.kind == HeaderKind::Windows;
  const int bits = layout.bitCount;
  switch (layout.compression) {
    case kRgb: return validDepth(layout) ? std::optional(Encoding::Plain) : std::nullopt;
    case kRle8: if (bits == 8) return Encoding::Rle8; break;
    case kRle4: if (bits == 4) return Encoding::Rle4; break;
    case kBitFields:
      if (windows && (bits == 16 || bits == 32)) return Encoding::BitFields;
      if (bits == 1 && (!windows || layout.headerSize == kInfoHeaderSize)) return Encoding::Huffman1d;
      break;
    case kJpeg:
      if (windows && sniff[0] == 0xFF && sniff[1] == 0xD8) return Encoding::Jpeg;
      if (bits == 24 && (!windows || layout.headerSize == kInfoHeaderSize)) return Encoding::Rle24;
      if (windows) return Encoding::Jpeg;
      break;
    case kPng: if (windows) return Encoding::Png; break;
    case kAlphaBitFields: if (windows && (bits == 16 || bits == 32)) return Encoding::BitFields; break;
    default: break;
  }
  return std::nullopt;
}

bool compressed(Encoding e) { return e != Encoding::Plain && e != Encoding::BitFields; }
bool embedded(Encoding e) { return e == Encoding::Jpeg || e == Encoding::Png; }

std::string checkSize(const BitmapLayout& layout, std::int64_t rawHeight) {
  if (layout.width < 1) return "width " + text(layout.width) + " is not positive";
  if (layout.width > kMaxSide) return "width " + text(layout.width) + " is over the limit of " + text(kMaxSide);
  if (rawHeight == 0) return "height is 0";
  if (layout.height > kMaxSide) return "height " + text(layout.height) + " is over the limit of " + text(kMaxSide);
  return "";
}

// Reads the fields of the info header. `info` points at it in the file.
std::string parseInfoHeader(const std::uint8_t* info, BitmapLayout& layout, std::uint32_t& coloursUsed) {
  const std::uint32_t size = layout.headerSize;
  std::int64_t rawHeight = 0;
  std::uint32_t planes = 0;
  if (layout.kind == HeaderKind::Core) {
    layout.width = le16(info + 4);
    rawHeight = le16(info + 6);
    planes = le16(info + 8);
    layout.bitCount = static_cast<int>(le16(info + 10));
  } else {
    layout.width = static_cast<std::int32_t>(le32(info + 4));
    rawHeight = static_cast<std::int32_t>(le32(info + 8));
    planes = le16(info + 12);
    layout.bitCount = static_cast<int>(le16(info + 14));
    layout.compression = size >= 20 ? le32(info + 16) : kRgb;
    layout.imageSize = size >= 24 ? le32(info + 20) : 0;
    layout.xPelsPerMeter = size >= 28 ? static_cast<std::int32_t>(le32(info + 24)) : 0;
    layout.yPelsPerMeter = size >= 32 ? static_cast<std::int32_t>(le32(info + 28)) : 0;
    coloursUsed = size >= 36 ? le32(info + 32) : 0;
  }
  if (planes != 1) return "it has " + text(planes) + " planes, not 1";
  if (rawHeight == INT32_MIN) return "height " + text(rawHeight) + " is over the limit of " + text(kMaxSide);
  layout.topDown = rawHeight < 0;
  layout.height = rawHeight < 0 ? -rawHeight : rawHeight;
  return checkSize(layout, rawHeight);
}

std::string checkEncoding(const InputFile& file, BitmapLayout& layout) {
  std::uint8_t sniff[2] = {};
  file.readAt(layout.pixelOffset, sniff, sizeof sniff);
  const auto encoding = encodingOf(layout, sniff);
  if (!encoding) {
    if (layout.compression == kRgb) return "bit depth " + text(layout.bitCount) + " is not one of a bitmap's";
    return "compression " + text(layout.compression) + " does not go with a bit depth of " + text(layout.bitCount);
  }
  layout.encoding = *encoding;
  if (layout.topDown && compressed(layout.encoding) && !embedded(layout.encoding))
    return "compressed rows cannot be stored top-down";
  return "";
}

// Masks sit right after the 14 + 40 bytes in every Windows layout: after a
// 40-byte header, or inside the larger ones, where from 56 bytes on the alpha
// mask follows them. They must be in the file and end before the pixels.
// Returns where the colour table starts, or 0 with `reason`.
std::int64_t readMasks(const InputFile& file, BitmapLayout& layout, std::string& reason) {
  std::int64_t tableStart = kFileHeaderSize + layout.headerSize;
  if (layout.encoding != Encoding::BitFields) return tableStart;
  constexpr std::int64_t maskAt = kFileHeaderSize + kInfoHeaderSize;
  const bool alpha = layout.compression == kAlphaBitFields || layout.headerSize >= 56;
  const std::int64_t maskEnd = maskAt + (alpha ? 16 : 12);
  if (maskEnd > layout.pixelOffset) {
    reason = "the bit-field masks run into the pixel data";
    return 0;
  }
  std::uint8_t raw[16];
  if (!readExactly(file, maskAt, raw, static_cast<std::size_t>(maskEnd - maskAt))) {
    reason = "the file ends inside the bit-field masks";
    return 0;
  }
  for (std::size_t i = 0; i < (alpha ? 4u : 3u); ++i) layout.masks[i] = le32(raw + 4 * i);
  reason = maskProblem(layout.masks, layout.bitCount);
  return reason.empty() ? std::max(tableStart, maskEnd) : 0;
}

// The colour table of a 1/2/4/8-bit picture: the entries the file holds, at
// most 2^bitCount. The decoder keeps its grey ramp for any beyond them.
std::string readPalette(const InputFile& file, std::int64_t tableStart, std::uint32_t coloursUsed,
                        BitmapLayout& layout) {
  if (layout.bitCount > 8 || embedded(layout.encoding)) return "";
  if (tableStart > layout.pixelOffset) return "the headers run into the pixel data";
  const std::int64_t full = std::int64_t{1} << layout.bitCount;
  const std::int64_t entrySize = layout.kind == HeaderKind::Core ? 3 : 4;
  std::int64_t entries = coloursUsed == 0 || coloursUsed > full ? full : coloursUsed;
  // The 12-byte header has no colour count: the table is what fits before the pixels.
  if (layout.kind == HeaderKind::Core) entries = std::min(entries, (layout.pixelOffset - tableStart) / entrySize);
  if (entries < 1 || tableStart + entries * entrySize > layout.pixelOffset)
    return "the colour table runs into the pixel data";
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(entries * entrySize));
  if (!readExactly(file, tableStart, raw.data(), raw.size())) return "the file ends inside the colour table";
  layout.palette.resize(static_cast<std::size_t>(entries));
  for (std::size_t i = 0; i < static_cast<std::size_t>(entries); ++i) {
    const std::uint8_t* e = raw.data() + i * static_cast<std::size_t>(entrySize);
    layout.palette[i] = RGBQUAD{e[0], e[1], e[2], 0};
  }
  return "";
}

// A V5 header may name a colour profile: embedded in the file (kept for the
// picture) or linked by a file name, which is never opened: outside input
// must not make us read other files. Either must lie inside the file.
std::string readProfileField(const InputFile& file, const std::uint8_t* info, BitmapLayout& layout) {
  if (layout.headerSize < kV5HeaderSize) return "";
  const std::uint32_t type = le32(info + 56);
  if (type != kProfileEmbedded && type != kProfileLinked) return "";
  const std::int64_t offset = kFileHeaderSize + std::int64_t{le32(info + 112)};
  const std::int64_t size = le32(info + 116);
  const char* what = type == kProfileEmbedded ? "the embedded colour profile" : "the name of the linked colour profile";
  if (size == 0) return "";  // no profile after all
  if (offset + size > file.size()) return std::string(what) + " lies outside the file";
  if (type == kProfileEmbedded) {
    layout.profileOffset = offset;
    layout.profileSize = size;
  }
  return "";
}

// A file under a bitmap's name that is something else says what it is.
std::string notABitmap(const std::uint8_t* head, std::int64_t got) {
  const std::string_view bytes(reinterpret_cast<const char*>(head), static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  const std::string_view kind = pictureDataKind(bytes);
  return kind.empty() || kind == "bitmap" ? "not a bitmap" : "is " + std::string(kind) + " data, not a bitmap";
}

// The headers from `head`, the file's first bytes.
std::string readHeaders(const InputFile& file, const std::uint8_t* head, std::int64_t got, BitmapLayout& layout) {
  if (got < kFileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M') return notABitmap(head, got);
  layout.headerSize = le32(head + kFileHeaderSize);
  const auto kind = headerKind(layout.headerSize);
  if (!kind) return "header size " + text(layout.headerSize) + " is not one of a bitmap's";
  if (got < kFileHeaderSize + layout.headerSize) return "the file ends inside its headers";
  layout.kind = *kind;
  layout.pixelOffset = le32(head + 10);
  if (layout.pixelOffset >= file.size()) return "the pixel data would start past the end of the file";
  std::uint32_t coloursUsed = 0;
  const std::uint8_t* info = head + kFileHeaderSize;
  std::string reason = parseInfoHeader(info, layout, coloursUsed);
  if (reason.empty()) reason = checkEncoding(file, layout);
  if (!reason.empty()) return reason;
  const std::int64_t tableStart = readMasks(file, layout, reason);
  if (!reason.empty()) return reason;
  reason = readPalette(file, tableStart, coloursUsed, layout);
  if (reason.empty()) reason = readProfileField(file, info, layout);
  return reason;
}

// ------------------------------------------------------------- pixel data

// Uncompressed rows must all be in the file: a short file is damaged, not a
// picture with black rows.
std::string checkRows(const InputFile& file, BitmapLayout& layout) {
  layout.pixelBytes = rowStride(layout.width, layout.bitCount) * layout.height;
  if (layout.pixelOffset + layout.pixelBytes > file.size()) return "the file ends before the last row";
  return "";
}

// Bytes of an absolute run of `count` pixels, padded to a 16-bit boundary.
std::int64_t absoluteRunBytes(Encoding encoding, std::int64_t count) {
  return encoding == Encoding::Rle8 ? count + (count & 1) : (count + 3) / 4 * 2;
}

constexpr char kRlePastEnd[] = "RLE data runs past the end of the picture";
constexpr char kRleCut[] = "RLE data ends before its end-of-bitmap";

// Walks the RLE stream as the decoder will and finds where the picture ends:
// at end-of-bitmap, or at the end-of-line or delta that leaves the last row.
// The data handed over stops there and gets an end-of-bitmap of its own,
// which is the form the decoder accepts. A stream that runs out first, or
// moves or writes outside the picture, is damaged.
std::string scanRle(const InputFile& file, BitmapLayout& layout) {
  ByteReader in(file, layout.pixelOffset, file.size());
  std::int64_t x = 0, y = 0;
  for (;;) {
    const std::int64_t opStart = in.position();
    std::uint8_t first, second;
    if (!in.next(first) || !in.next(second)) return kRleCut;
    if (first != 0) {  // a run of `first` equal pixels
      if (x >= layout.width) return kRlePastEnd;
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
      if (!in.next(dx) || !in.next(dy)) return kRleCut;
      x += dx;
      y += dy;
    } else {
      // An absolute run. The RLE8 decoder copies only what fits in the row
      // and then loses its place in the stream, so such a run is refused.
      if (x >= layout.width || (layout.encoding == Encoding::Rle8 && x + second > layout.width)) return kRlePastEnd;
      if (!in.skip(absoluteRunBytes(layout.encoding, second))) return kRleCut;
      x = std::min<std::int64_t>(x + second, layout.width);
    }
    if (y >= layout.height) {
      layout.pixelBytes = opStart - layout.pixelOffset;
      break;
    }
    if (x > layout.width) return kRlePastEnd;
  }
  layout.endsRle = true;
  return "";
}

std::string checkRle(const InputFile& file, BitmapLayout& layout) {
  const std::int64_t pixels = layout.width * layout.height;
  const std::int64_t dataBytes = file.size() - layout.pixelOffset;
  if (std::string problem = compressionCapProblem(layout.width, layout.height, dataBytes, "RLE data"); !problem.empty())
    return problem;
  if (layout.encoding == Encoding::Rle4 && pixels > kRle4MaxPixels)
    return "an RLE4 picture of " + text(pixels) + " pixels is over the limit";
  return scanRle(file, layout);
}

// An embedded stream is the header's image size, or the rest of the file.
std::string checkEmbedded(const InputFile& file, BitmapLayout& layout) {
  const std::int64_t rest = file.size() - layout.pixelOffset;
  if (layout.imageSize > rest) return "the file ends inside its embedded picture";
  layout.pixelBytes = layout.imageSize ? layout.imageSize : rest;
  return "";
}

std::string checkPixelData(const InputFile& file, BitmapLayout& layout) {
  switch (layout.encoding) {
    case Encoding::Rle8:
    case Encoding::Rle4: return checkRle(file, layout);
    case Encoding::Jpeg:
    case Encoding::Png: return checkEmbedded(file, layout);
    case Encoding::Rle24:
    case Encoding::Huffman1d: return "";  // their decoders check as they go
    default: return checkRows(file, layout);
  }
}

// Masks FreeImage's own reader decodes right: 5-5-5, 5-6-5 and 8-8-8 in
// B-G-R order, the last with its alpha in the top byte.
bool plainMasks(const BitmapLayout& layout) {
  const ChannelMasks m = layout.masks;
  if (layout.bitCount == 16)
    return m == ChannelMasks{0x7C00, 0x03E0, 0x001F, 0} || m == ChannelMasks{0xF800, 0x07E0, 0x001F, 0};
  return m == ChannelMasks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
}

// The decoder of our own for what FreeImage does not read right, and for the
// uncompressed 8- and 24-bit rows, copied in bands; nullptr when FreeImage's
// reader is used.
PictureDecoder ownDecoder(const BitmapLayout& layout) {
  switch (layout.encoding) {
    case Encoding::Plain:
      if (layout.bitCount == 2) return decodeTwoBit;
      if (layout.bitCount == 64) return decodeWideBgra;
      if (layout.bitCount == 8 || layout.bitCount == 24) return decodePlainRows;
      return nullptr;
    case Encoding::BitFields: return plainMasks(layout) ? nullptr : decodeBitFields;
    case Encoding::Rle24: return decodeRle24;
    case Encoding::Huffman1d: return decodeHuffman1d;
    case Encoding::Jpeg:
    case Encoding::Png: return decodeEmbedded;
    default: return nullptr;
  }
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
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
      const std::int64_t limit = layout_.pixelOffset + layout_.pixelBytes - fileAt;
      std::int64_t n =
          file_.readAt(fileAt, buffer_.get(), static_cast<std::size_t>(std::min<std::int64_t>(kReadChunk, limit)));
      if (n <= 0) return n;
      bufferAt_ = fileAt;
      bufferFilled_ = n;
    }
    std::int64_t n = std::min(length, bufferAt_ + bufferFilled_ - fileAt);
    std::memcpy(out, buffer_.get() + (fileAt - bufferAt_), static_cast<std::size_t>(n));
    return n;
  }

  std::uint32_t compressionCode() const {
    switch (layout_.encoding) {
      case Encoding::Rle8: return kRle8;
      case Encoding::Rle4: return kRle4;
      case Encoding::BitFields: return kBitFields;
      default: return kRgb;
    }
  }

  void buildHeaders() {
    const std::int64_t masks = layout_.encoding == Encoding::BitFields ? 12 : 0;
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
    putLe32(info + 16, compressionCode());
    putLe32(info + 20, static_cast<std::uint32_t>(std::min<std::int64_t>(layout_.pixelBytes + tailBytes(), UINT32_MAX)));
    putLe32(info + 24, static_cast<std::uint32_t>(layout_.xPelsPerMeter));
    putLe32(info + 28, static_cast<std::uint32_t>(layout_.yPelsPerMeter));
    putLe32(info + 32, static_cast<std::uint32_t>(layout_.palette.size()));
    std::uint8_t* rest = info + kInfoHeaderSize;
    for (std::int64_t i = 0; i < masks / 4; ++i, rest += 4) putLe32(rest, layout_.masks[static_cast<std::size_t>(i)]);
    if (table) std::memcpy(rest, layout_.palette.data(), static_cast<std::size_t>(table));
  }

  const InputFile& file_;
  const BitmapLayout& layout_;
  std::vector<std::uint8_t> headers_;
  // Made on the first small read, and left unfilled: most bitmaps are read in
  // large pieces, and a zeroed 64 KiB costs a small conversion 16 page faults.
  std::unique_ptr<std::uint8_t[]> buffer_;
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

thread_local DecoderMessages* collector = nullptr;

void forwardMessage(FREE_IMAGE_FORMAT, const char* message) {
  if (message && collector) collector->add(message);
}

void installMessageHandler() {
  static std::once_flag once;
  // The plugins must be registered before the first load; the count of
  // FreeImage's own makes a second initialisation harmless.
  std::call_once(once, [] {
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(forwardMessage);
  });
}

}  // namespace

DecoderMessages::DecoderMessages() : outer_(collector) {
  installMessageHandler();
  collector = this;
}

DecoderMessages::~DecoderMessages() { collector = outer_; }

void DecoderMessages::add(const std::string& message) {
  messages_.push_back(message);
  if (outer_) outer_->add(message);
}

namespace {

// FreeImage's own reader, given the file as a 40-byte-header bitmap.
Bitmap decodeWithFreeImage(const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  if (reason = bottomUpReadProblem(layout); !reason.empty()) return nullptr;
  BitmapView view(file, layout);
  FreeImageIO io{readProc, writeProc, seekProc, tellProc};
  Bitmap dib(FreeImage_LoadFromHandle(FIF_BMP, &io, &view, 0));
  if (!dib) reason = "the bitmap decoder could not read the pixel data";
  // An alpha mask whose alpha is 0 everywhere means opaque, as it does in the
  // decoders of our own.
  else if (layout.encoding == Encoding::BitFields && layout.masks[3] && alphaAllZero(dib.get())) makeOpaque(dib.get());
  return dib;
}

// Attaches the file's embedded colour profile to the picture.
bool attachProfile(const InputFile& file, const BitmapLayout& layout, const Bitmap& dib) {
  if (layout.profileSize == 0) return true;
  std::vector<std::uint8_t> profile(static_cast<std::size_t>(layout.profileSize));
  if (!readExactly(file, layout.profileOffset, profile.data(), profile.size())) return false;
  return FreeImage_CreateICCProfile(dib.get(), profile.data(), static_cast<long>(profile.size())) != nullptr;
}

std::string readHeaders(const InputFile& file, BitmapLayout& layout) {
  std::uint8_t head[kFileHeaderSize + kLargestHeader] = {};
  return readHeaders(file, head, file.readAt(0, head, sizeof head), layout);
}

Bitmap readOpenBitmap(BandPool& pool, const BitmapHead& head, int turn, bool& turned, std::string& reason) {
  const InputFile& file = head.file;
  BitmapLayout layout;
  reason = readHeaders(file, head.bytes.data(), head.got, layout);
  if (reason.empty()) reason = checkPixelData(file, layout);
  if (!reason.empty()) return nullptr;
  const PictureDecoder decoder = ownDecoder(layout);
  turned = turn != 0 && readsTurned(layout);
  Bitmap dib = turned    ? decodePlainRowsTurned(pool, file, layout, turn, reason)
               : decoder ? decoder(pool, file, layout, reason)
                         : decodeWithFreeImage(file, layout, reason);
  if (dib && !attachProfile(file, layout, dib)) {
    reason = "the embedded colour profile cannot be read";
    return nullptr;
  }
  return dib;
}

}  // namespace

std::string checkBitmapFile(const std::string& path, int& width, int& height) {
  InputFile file;
  if (!file.open(path)) return "cannot be opened as a regular file";
  BitmapLayout layout;
  std::string reason = readHeaders(file, layout);
  if (reason.empty()) reason = checkPixelData(file, layout);
  if (!reason.empty()) return reason;
  width = static_cast<int>(layout.width);
  height = static_cast<int>(layout.height);
  return "";
}

std::shared_ptr<const BitmapHead> readBitmapHead(const std::string& path) {
  auto head = std::make_shared<BitmapHead>();
  if (head->file.open(path)) head->got = head->file.readAt(0, head->bytes.data(), head->bytes.size());
  return head;
}

Bitmap readBitmap(const std::string& path, std::string* reason) {
  BandPool pool;
  bool turned = false;
  return readBitmap(pool, path, 0, turned, reason);
}

Bitmap readBitmap(BandPool& pool, const std::string& path, int turn, bool& turned, std::string* reason,
                  const BitmapHead* head) {
  installMessageHandler();
  std::string why;
  std::shared_ptr<const BitmapHead> own;
  if (!head) head = (own = readBitmapHead(path)).get();
  turned = false;
  Bitmap dib = head->file.isOpen() ? readOpenBitmap(pool, *head, turn, turned, why) : nullptr;
  if (!dib) turned = false;
  if (!head->file.isOpen()) why = "cannot be opened as a regular file";
  if (!dib && why.empty()) why = "the bitmap decoder could not read the file";
  if (reason && !dib) *reason = why;
  return dib;
}

}  // namespace tarvex
