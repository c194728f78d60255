// OS/2 2.x RLE24: runs of one BGR colour and absolute runs of BGR triples,
// with the end-of-line, delta and end-of-bitmap escapes of RLE8. Skipped
// pixels stay black.
#include "engine/bmp/bitmap_layout.h"

namespace tarvex {

namespace {

constexpr char kPastEnd[] = "RLE data runs past the end of the picture";
// Its longest run, 255 pixels, takes 4 bytes: with three bytes a pixel, a cap
// as loose as RLE8's would let a small file ask for far more memory.
constexpr std::int64_t kRle24PixelsPerByte = 64;

// Where the stream is in the picture: x across, y up from the bottom row.
struct RlePen {
  std::int64_t x = 0, y = 0;
};

void paint(FIBITMAP* dib, const RlePen& at, const std::uint8_t* bgr) {
  BYTE* p = FreeImage_GetScanLine(dib, static_cast<int>(at.y)) + 3 * at.x;
  p[FI_RGBA_BLUE] = bgr[0];
  p[FI_RGBA_GREEN] = bgr[1];
  p[FI_RGBA_RED] = bgr[2];
}

// Plays the stream into `dib`. Returns "" at end-of-bitmap or once the
// picture is full, else what is wrong.
std::string playStream(ByteReader& in, FIBITMAP* dib, const BitmapLayout& layout) {
  RlePen pen;
  for (;;) {
    std::uint8_t first, second, bgr[3];
    if (!in.next(first) || !in.next(second)) return "RLE data ends before its end-of-bitmap";
    if (first != 0) {  // `first` pixels of one colour; `second` is its blue
      bgr[0] = second;
      if (!in.take(bgr + 1, 2)) return "RLE data ends before its end-of-bitmap";
      if (pen.x >= layout.width) return kPastEnd;
      for (int i = 0; i < first && pen.x < layout.width; ++i, ++pen.x) paint(dib, pen, bgr);
      continue;
    }
    if (second == 1) return "";
    if (second == 0) {
      pen.x = 0;
      ++pen.y;
    } else if (second == 2) {
      std::uint8_t dx, dy;
      if (!in.next(dx) || !in.next(dy)) return "RLE data ends before its end-of-bitmap";
      pen.x += dx;
      pen.y += dy;
      if (pen.x > layout.width) return kPastEnd;
    } else {  // an absolute run of `second` triples, padded to 16 bits
      if (pen.x + second > layout.width) return kPastEnd;
      for (int i = 0; i < second; ++i, ++pen.x) {
        if (!in.take(bgr, 3)) return "RLE data ends before its end-of-bitmap";
        paint(dib, pen, bgr);
      }
      if ((3 * second) % 2 && !in.skip(1)) return "RLE data ends before its end-of-bitmap";
    }
    if (pen.y >= layout.height) return "";
  }
}

}  // namespace

Bitmap decodeRle24(BandPool&, const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  Bitmap dib = allocateForStream(file, layout, 24, "RLE data", kRle24PixelsPerByte, reason);
  if (!dib) return nullptr;
  ByteReader in(file, layout.pixelOffset, file.size());
  reason = playStream(in, dib.get(), layout);
  return unlessRefused(std::move(dib), reason);
}

}  // namespace tarvex
