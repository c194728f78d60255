#include "core/settings.h"
#include "engine/pool/bands.h"
#include "engine/stages/depth_convert.h"
#include "engine/stages/stages.h"

namespace tarvex {

namespace {

// Every colour byte of the 24- or 32-bit `image` through `table` (alpha
// stays), row by row: what FreeImage_AdjustColors does with the table it
// builds, in bands on all processors.
bool adjustThroughTable(BandPool& pool, FIBITMAP* image, const BYTE* table) {
  const unsigned width = FreeImage_GetWidth(image), bytes = FreeImage_GetBPP(image) / 8;
  auto rows = [=](int first, int end) {
    for (int y = first; y < end; ++y) {
      BYTE* pixel = FreeImage_GetScanLine(image, y);
      if (bytes == 3) {
        for (unsigned k = 0; k < 3 * width; ++k) pixel[k] = table[pixel[k]];
        continue;
      }
      for (unsigned x = 0; x < width; ++x, pixel += bytes)
        for (int c : {FI_RGBA_BLUE, FI_RGBA_GREEN, FI_RGBA_RED}) pixel[c] = table[pixel[c]];
    }
    return true;
  };
  const int height = static_cast<int>(FreeImage_GetHeight(image));
  return worthBands(pool, image) ? forEachBand(pool, height, rows) : rows(0, height);
}

}  // namespace

// Adjustment stage: brightness, contrast, gamma and invert through one table
// of the 256 levels, FreeImage's own. FreeImage adjusts 8-, 24- and 32-bit
// bitmaps only and would pass any other one on untouched, so those (1-, 4-,
// 16-bit and wider pictures) go on as 24-bit ones, adjusted.
Bitmap adjustStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image || !s.doImageColorCorrection) return image;
  int depth = image.depth();
  if (depth != 8 && depth != 24 && depth != 32) image = convertTo24Bits(context.pool(), std::move(image));
  if (!image) return nullptr;
  // An 8-bit picture may change through its palette: FreeImage adjusts it.
  // Neutral values make FreeImage report that it did nothing; that is no failure.
  if (depth == 8) {
    FreeImage_AdjustColors(image.get(), s.imageBrightness, s.imageContrast, s.imageGamma, s.imageInvert != 0);
    return image;
  }
  BYTE table[256];
  if (FreeImage_GetAdjustColorsLookupTable(table, s.imageBrightness, s.imageContrast, s.imageGamma,
                                           s.imageInvert != 0) == 0)
    return image;
  if (adjustThroughTable(context.pool(), image.get(), table)) return image;
  return nullptr;
}

}  // namespace tarvex
