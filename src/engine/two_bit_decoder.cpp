// 2-bit palette pictures: FreeImage has no 2-bit depth, so each pixel becomes
// an index of an 8-bit palette picture with the same colours.
#include "engine/bitmap_layout.h"

namespace tarvex {

FIBITMAP* decodeTwoBit(const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  FIBITMAP* dib = allocatePicture(layout, 8, reason);
  if (!dib) return nullptr;
  RGBQUAD* palette = FreeImage_GetPalette(dib);
  for (std::size_t i = 0; i < 256; ++i) palette[i] = i < layout.palette.size() ? layout.palette[i] : RGBQUAD{0, 0, 0, 0};
  RowReader rows(file, layout);
  while (const std::uint8_t* in = rows.next()) {
    BYTE* out = FreeImage_GetScanLine(dib, rows.scanline());
    for (std::int64_t x = 0; x < layout.width; ++x) out[x] = (in[x / 4] >> (6 - 2 * (x % 4))) & 3;
  }
  return finishRows(dib, rows, reason);
}

}  // namespace tarvex
