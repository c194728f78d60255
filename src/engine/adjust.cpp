#include "core/settings.h"
#include "engine/bands.h"
#include "engine/depth_convert.h"
#include "engine/stages.h"

namespace tarvex {

// Adjustment stage: brightness, contrast, gamma and invert in one FreeImage
// call. FreeImage adjusts 8-, 24- and 32-bit bitmaps only and would pass any
// other one on untouched, so those (1-, 4-, 16-bit and wider pictures) go on
// as 24-bit ones, adjusted.
FIBITMAP* adjustStage(FIBITMAP* image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image || !s.doImageColorCorrection) return image;
  unsigned depth = FreeImage_GetBPP(image);
  if (depth != 8 && depth != 24 && depth != 32) image = convertTo24Bits(image);
  if (!image) return nullptr;
  // Neutral values make FreeImage report that it did nothing; that is no failure.
  auto adjust = [&s](FIBITMAP* rows) {
    FreeImage_AdjustColors(rows, s.imageBrightness, s.imageContrast, s.imageGamma, s.imageInvert != 0);
  };
  // An 8-bit picture may change through its palette: it stays whole.
  if (depth == 8 || !worthBands(image)) {
    adjust(image);
    return image;
  }
  // The 24- and 32-bit pixels change one by one through the same table, so
  // each band adjusts a view of its rows.
  bool ok = forEachBand(static_cast<int>(FreeImage_GetHeight(image)), [&](int first, int end) {
    FIBITMAP* rows = bandView(image, first, end);
    if (rows) adjust(rows);
    FreeImage_Unload(rows);
    return rows != nullptr;
  });
  if (ok) return image;
  FreeImage_Unload(image);
  return nullptr;
}

}  // namespace tarvex
