#include "engine/bmp/plain_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/pool/bands.h"

// The stored rows of these depths are FreeImage's scanlines byte for byte
// (both padded to 32 bits), so there is nothing to convert: a bottom-up file
// is one copy of its pixel data into the bitmap's, a top-down one a copy per
// row into the scanline from the other end.

namespace tarvex {

namespace {

// clang-format off
constexpr std::int64_t kTurnChunkRows = 128;          // at most this many stored rows turned at a time
constexpr std::int64_t kTurnChunkBytes = 2 << 20;     // and at most about this many bytes of them
constexpr std::size_t kLineBytes = 64;                // a cache line
// clang-format on

// As FreeImage's reader stores them: a negative resolution wraps around.
void setResolution(FIBITMAP* dib, const BitmapLayout& layout) {
  FreeImage_SetDotsPerMeterX(dib, static_cast<unsigned>(layout.xPelsPerMeter));
  FreeImage_SetDotsPerMeterY(dib, static_cast<unsigned>(layout.yPelsPerMeter));
}

// The scanline of stored row `row`: files keep their rows bottom-up unless
// they say otherwise.
int scanlineOf(const BitmapLayout& layout, std::int64_t row) {
  return static_cast<int>(layout.topDown ? layout.height - 1 - row : row);
}

// Copies the stored rows [first, end) into their scanlines.
bool copyRows(const InputFile& file, const BitmapLayout& layout, FIBITMAP* dib, std::int64_t first,
              std::int64_t end) {
  const std::int64_t stride = rowStride(layout.width, layout.bitCount);
  const std::int64_t at = layout.pixelOffset + first * stride;
  if (!layout.topDown)
    return readExactly(file, at, FreeImage_GetBits(dib) + first * stride,
                       static_cast<std::size_t>((end - first) * stride));
  for (std::int64_t row = first; row < end; ++row) {
    BYTE* scanline = FreeImage_GetScanLine(dib, static_cast<int>(layout.height - 1 - row));
    if (!readExactly(file, layout.pixelOffset + row * stride, scanline, static_cast<std::size_t>(stride))) return false;
  }
  return true;
}

// Stored rows [first, end) turned by 180 degrees: each row goes into the
// scanline at the other end, its pixels reversed there.
bool copyRowsHalfTurned(const InputFile& file, const BitmapLayout& layout, FIBITMAP* turned, std::int64_t first,
                        std::int64_t end) {
  const std::int64_t stride = rowStride(layout.width, 24);
  const std::size_t line = FreeImage_GetLine(turned);
  for (std::int64_t row = first; row < end; ++row) {
    BYTE* scanline = FreeImage_GetScanLine(turned, static_cast<int>(layout.height - 1) - scanlineOf(layout, row));
    if (!readExactly(file, layout.pixelOffset + row * stride, scanline, static_cast<std::size_t>(stride))) return false;
    for (BYTE *left = scanline, *right = scanline + line - 3; left < right; left += 3, right -= 3)
      std::swap_ranges(left, left + 3, right);
    std::memset(scanline + line, 0, static_cast<std::size_t>(stride) - line);
  }
  return true;
}

// Writes the `length` bytes of `run` to `to`: the whole cache lines among
// them with streaming stores, which do not first read the line from memory
// as ordinary stores do (a sideways turn writes each line of the result once
// and never reads it). The band ends with a fence.
void storeRun(BYTE* to, const BYTE* run, std::size_t length) {
#if defined(__SSE2__)
  const std::size_t head = (kLineBytes - reinterpret_cast<std::uintptr_t>(to) % kLineBytes) % kLineBytes;
  if (head + kLineBytes <= length) {
    std::memcpy(to, run, head);
    std::size_t at = head;
    for (; at + kLineBytes <= length; at += kLineBytes)
      for (std::size_t part = 0; part < kLineBytes; part += 16) {
        __m128i bytes;
        std::memcpy(&bytes, run + at + part, 16);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + at + part), bytes);
      }
    std::memcpy(to + at, run + at, length - at);
    return;
  }
#endif
  std::memcpy(to, run, length);
}

void endStreamingStores() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// `rows` stored rows from `row` on, read into `chunk`, turned sideways into
// `turned`: source scanline s, column c goes to row c, column height - 1 - s
// (90 degrees) or row width - 1 - c, column s (270 degrees). Each source
// column lands as one run of consecutive pixels in its row of the result.
void turnChunkSideways(const BitmapLayout& layout, const BYTE* chunk, std::int64_t row, std::int64_t rows,
                       FIBITMAP* turned, int angle) {
  const std::size_t stride = static_cast<std::size_t>(rowStride(layout.width, 24));
  const int width = static_cast<int>(layout.width), height = static_cast<int>(layout.height);
  // The result columns of the first and the last row of the chunk.
  const int s0 = scanlineOf(layout, row), s1 = scanlineOf(layout, row + rows - 1);
  const int x0 = angle == 90 ? height - 1 - s0 : s0, x1 = angle == 90 ? height - 1 - s1 : s1;
  const int step = x1 >= x0 ? 1 : -1;
  const std::size_t start = static_cast<std::size_t>(std::min(x0, x1)) * 3;
  // The chunk's rows in the order of the result's columns.
  const BYTE* firstRow = step > 0 ? chunk : chunk + static_cast<std::size_t>(rows - 1) * stride;
  const std::ptrdiff_t next = step > 0 ? static_cast<std::ptrdiff_t>(stride) : -static_cast<std::ptrdiff_t>(stride);
  BYTE run[kTurnChunkRows * 3 + 4];
  // Chunks that run at once start at scattered columns, so that they do not
  // fault in the same pages of the result and wait for each other there.
  const int startColumn =
      static_cast<int>(static_cast<std::uint64_t>(row) * 2654435761u % static_cast<unsigned>(width));
  for (int k = 0, c = startColumn; k < width; ++k, c = c + 1 < width ? c + 1 : 0) {
    BYTE* to = run;
    const BYTE* from = firstRow + static_cast<std::size_t>(c) * 3;
    // Four pixels as twelve bytes in two stores, then one at a time, four
    // bytes each, the fourth overwritten by the next pixel; the chunk has
    // room for the byte read past its last pixel.
    std::int64_t i = 0;
    for (; i + 4 < rows; i += 4, from += 4 * next, to += 12) {
      std::uint32_t p0, p1, p2, p3;
      std::memcpy(&p0, from, 4);
      std::memcpy(&p1, from + next, 4);
      std::memcpy(&p2, from + 2 * next, 4);
      std::memcpy(&p3, from + 3 * next, 4);
      const std::uint64_t low = (p0 & 0xFFFFFFu) | std::uint64_t{p1 & 0xFFFFFFu} << 24 | std::uint64_t{p2} << 48;
      const std::uint32_t high = (p2 >> 16 & 0xFFu) | p3 << 8;
      std::memcpy(to, &low, 8);
      std::memcpy(to + 8, &high, 4);
    }
    for (; i + 1 < rows; ++i, from += next, to += 3) {
      std::uint32_t pixel;
      std::memcpy(&pixel, from, 4);
      std::memcpy(to, &pixel, 4);
    }
    std::memcpy(to, from, 3);
    storeRun(FreeImage_GetScanLine(turned, angle == 90 ? c : width - 1 - c) + start, run,
             static_cast<std::size_t>(rows) * 3);
  }
}

// The chunk buffers of one sideways read, one for each thread that runs its
// bands, kept until the read ends: a buffer this large comes from a mapping
// of its own, and unmapping one a band stops every other thread for a moment.
class TurnChunks {
 public:
  explicit TurnChunks(unsigned threads) : buffers_(threads) {}

  // The calling thread's buffer, of at least `bytes` bytes; null when there
  // is no memory for it, or when the thread came back to this read from
  // another one's bands and the slots are all taken.
  BYTE* mine(std::size_t bytes) {
    thread_local std::uint64_t readOfSlot = 0;
    thread_local std::size_t slot = 0;
    if (readOfSlot != read_) {
      slot = taken_.fetch_add(1);
      readOfSlot = read_;
    }
    if (slot >= buffers_.size()) return nullptr;
    Buffer& buffer = buffers_[slot];
    if (buffer.bytes < bytes) {
      buffer.bytes = 0;
      buffer.data.reset(new (std::nothrow) BYTE[bytes]);
      if (buffer.data) buffer.bytes = bytes;
    }
    return buffer.data.get();
  }

 private:
  struct Buffer {
    std::unique_ptr<BYTE[]> data;
    std::size_t bytes = 0;
  };
  static std::atomic<std::uint64_t> reads_;
  const std::uint64_t read_ = ++reads_;  // which read a thread's slot is of
  std::vector<Buffer> buffers_;
  std::atomic<std::size_t> taken_{0};
};

std::atomic<std::uint64_t> TurnChunks::reads_{0};

// Stored rows [first, end) turned sideways, in chunks of rows of equal size:
// the more rows a chunk has, the longer the runs it writes into each row of
// the result, and the fewer of its cache lines are written only in part. The
// band that writes the last column of the result clears its row padding.
bool copyRowsTurnedSideways(const InputFile& file, const BitmapLayout& layout, FIBITMAP* turned, int angle,
                            std::int64_t first, std::int64_t end, TurnChunks& chunks) {
  const std::int64_t stride = rowStride(layout.width, 24);
  const std::int64_t most = std::clamp(kTurnChunkBytes / stride, std::int64_t{1}, kTurnChunkRows);
  const std::int64_t pieces = (end - first + most - 1) / most;
  const std::int64_t chunkRows = (end - first + pieces - 1) / pieces;
  const std::size_t bytes = static_cast<std::size_t>(chunkRows * stride) + 4;
  std::unique_ptr<BYTE[]> own;  // the band's own buffer when the thread has none
  BYTE* chunk = chunks.mine(bytes);
  if (!chunk) own.reset(new (std::nothrow) BYTE[bytes]), chunk = own.get();
  if (!chunk) return false;
  for (std::int64_t row = first; row < end; row += chunkRows) {
    const std::int64_t rows = std::min(end - row, chunkRows);
    if (!readExactly(file, layout.pixelOffset + row * stride, chunk, static_cast<std::size_t>(rows * stride)))
      return false;
    turnChunkSideways(layout, chunk, row, rows, turned, angle);
  }
  endStreamingStores();
  const int lastScanline = angle == 90 ? 0 : static_cast<int>(layout.height - 1);
  const std::int64_t lastRow = layout.topDown ? layout.height - 1 - lastScanline : lastScanline;
  if (lastRow < first || lastRow >= end) return true;
  const std::size_t line = FreeImage_GetLine(turned), pitch = FreeImage_GetPitch(turned);
  for (int y = 0; y < static_cast<int>(layout.width); ++y)
    std::memset(FreeImage_GetScanLine(turned, y) + line, 0, pitch - line);
  return true;
}

}  // namespace

bool readsTurned(const BitmapLayout& layout) {
  return layout.encoding == Encoding::Plain && layout.bitCount == 24 &&
         static_cast<unsigned long long>(layout.width * layout.height) >= kBandedMinPixels;
}

Bitmap decodePlainRowsTurned(BandPool& pool, const InputFile& file, const BitmapLayout& layout, int angle, std::string& reason) {
  if (reason = bottomUpReadProblem(layout); !reason.empty()) return nullptr;
  const bool sideways = angle != 180;
  const int width = static_cast<int>(sideways ? layout.height : layout.width);
  const int height = static_cast<int>(sideways ? layout.width : layout.height);
  // The header a new bitmap gets and the file's resolution, as a turned copy
  // has them; every pixel is written.
  Bitmap turned(allocateForBands(width, height, 24));
  if (!turned) turned = Bitmap(FreeImage_AllocateT(FIT_BITMAP, width, height, 24));
  if (!turned) {
    reason = "not enough memory for a picture of " + std::to_string(layout.width) + " x " +
             std::to_string(layout.height);
    return nullptr;
  }
  FIBITMAP* dib = turned.get();
  setResolution(dib, layout);
  TurnChunks chunks(sideways ? pool.threads() : 0);
  auto copy = [&](int first, int end) {
    return sideways ? copyRowsTurnedSideways(file, layout, dib, angle, first, end, chunks)
                    : copyRowsHalfTurned(file, layout, dib, first, end);
  };
  if (forEachBand(pool, static_cast<int>(layout.height), copy)) return turned;
  reason = "the bitmap decoder could not read the pixel data";
  return nullptr;
}

Bitmap decodePlainRows(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  // The files FreeImage's reader refused stay refused.
  if (reason = bottomUpReadProblem(layout); !reason.empty()) return nullptr;
  // Every row is copied over: the pixels are not cleared first.
  Bitmap picture(allocateForBands(static_cast<int>(layout.width), static_cast<int>(layout.height),
                                  layout.bitCount, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  if (!picture) picture = allocatePicture(layout, layout.bitCount, reason);  // FreeImage's, which says why it fails
  if (!picture) return nullptr;
  FIBITMAP* dib = picture.get();
  setResolution(dib, layout);
  RGBQUAD* palette = FreeImage_GetPalette(dib);
  for (std::size_t i = 0; palette && i < layout.palette.size() && i < 256; ++i) palette[i] = layout.palette[i];
  auto copy = [&](int first, int end) { return copyRows(file, layout, dib, first, end); };
  const bool large = layout.width * layout.height >= static_cast<std::int64_t>(kBandedMinPixels);
  if (large ? forEachBand(pool, static_cast<int>(layout.height), copy) : copy(0, static_cast<int>(layout.height)))
    return picture;
  reason = "the bitmap decoder could not read the pixel data";
  return nullptr;
}

}  // namespace tarvex
