#include "core/settings.h"
#include "engine/bands.h"
#include "engine/stages/depth_convert.h"
#include "engine/stages/stages.h"

namespace tarvex {

// Adjustment stage: brightness, contrast, gamma and invert in one FreeImage
// call. FreeImage adjusts 8-, 24- and 32-bit bitmaps only and would pass any
// other one on untouched, so those (1-, 4-, 16-bit and wider pictures) go on
// as 24-bit ones, adjusted.
Bitmap adjustStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image || !s.doImageColorCorrection) return image;
  int depth = image.depth();
  if (depth != 8 && depth != 24 && depth != 32) image = convertTo24Bits(std::move(image));
  if (!image) return nullptr;
  // Neutral values make FreeImage report that it did nothing; that is no failure.
  auto adjust = [&s](FIBITMAP* rows) {
    FreeImage_AdjustColors(rows, s.imageBrightness, s.imageContrast, s.imageGamma, s.imageInvert != 0);
  };
  // An 8-bit picture may change through its palette: it stays whole.
  if (depth == 8 || !worthBands(image.get())) {
    adjust(image.get());
    return image;
  }
  // The 24- and 32-bit pixels change one by one through the same table, so
  // each band adjusts a view of its rows.
  bool ok = forEachBand(image.height(), [&](int first, int end) {
    Bitmap rows = bandView(image.get(), first, end);
    if (rows) adjust(rows.get());
    return static_cast<bool>(rows);
  });
  if (ok) return image;
  return nullptr;
}

}  // namespace tarvex
