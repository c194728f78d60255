#include "engine/bmp/plain_decoder.h"

#include "engine/bands.h"

// The stored rows of these depths are FreeImage's scanlines byte for byte
// (both padded to 32 bits), so there is nothing to convert: a bottom-up file
// is one copy of its pixel data into the bitmap's, a top-down one a copy per
// row into the scanline from the other end.

namespace tarvex {

namespace {

// clang-format off
constexpr std::int64_t kMaxSingleRead = UINT32_MAX;  // what FreeImage's reader could take
// clang-format on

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

}  // namespace

Bitmap decodePlainRows(const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  // The files FreeImage's reader refused stay refused.
  if (!layout.topDown && layout.pixelBytes > kMaxSingleRead) {
    reason = "bottom-up pixel data over 4 GiB cannot be read";
    return nullptr;
  }
  // Every row is copied over: the pixels are not cleared first.
  Bitmap picture(allocateForBands(static_cast<int>(layout.width), static_cast<int>(layout.height),
                                  layout.bitCount, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  if (!picture) picture = allocatePicture(layout, layout.bitCount, reason);  // FreeImage's, which says why it fails
  if (!picture) return nullptr;
  FIBITMAP* dib = picture.get();
  // As FreeImage's reader stores them: a negative resolution wraps around.
  FreeImage_SetDotsPerMeterX(dib, static_cast<unsigned>(layout.xPelsPerMeter));
  FreeImage_SetDotsPerMeterY(dib, static_cast<unsigned>(layout.yPelsPerMeter));
  RGBQUAD* palette = FreeImage_GetPalette(dib);
  for (std::size_t i = 0; palette && i < layout.palette.size() && i < 256; ++i) palette[i] = layout.palette[i];
  auto copy = [&](int first, int end) { return copyRows(file, layout, dib, first, end); };
  const bool large = layout.width * layout.height >= static_cast<std::int64_t>(kBandedMinPixels);
  if (large ? forEachBand(static_cast<int>(layout.height), copy) : copy(0, static_cast<int>(layout.height)))
    return picture;
  reason = "the bitmap decoder could not read the pixel data";
  return nullptr;
}

}  // namespace tarvex
