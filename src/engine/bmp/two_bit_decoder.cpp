// 2-bit palette pictures: FreeImage has no 2-bit depth, so each pixel becomes
// an index of an 8-bit palette picture with the same colours.
#include "engine/bmp/bitmap_layout.h"

namespace tarvex {

Bitmap decodeTwoBit(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  Bitmap dib = allocatePicture(layout, 8, reason);
  if (!dib) return nullptr;
  RGBQUAD* palette = FreeImage_GetPalette(dib.get());
  for (std::size_t i = 0; i < 256; ++i) palette[i] = i < layout.palette.size() ? layout.palette[i] : RGBQUAD{0, 0, 0, 0};
  const std::int64_t width = layout.width;
  reason = convertStoredRows(pool, file, layout, dib.get(), [width](const std::uint8_t* in, BYTE* out) {
    for (std::int64_t x = 0; x < width; ++x) out[x] = (in[x / 4] >> (6 - 2 * (x % 4))) & 3;
  });
  return unlessRefused(std::move(dib), reason);
}

}  // namespace tarvex
