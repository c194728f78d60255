#include "core/settings.h"
#include "engine/depth_convert.h"
#include "engine/stages.h"

namespace tarvex {

// Adjustment stage: brightness, contrast, gamma and invert in one FreeImage
// call. FreeImage adjusts 8-, 16-, 24- and 32-bit bitmaps only, so 1- and
// 4-bit pictures (and anything wider than 32 bits) go on as 24-bit ones.
FIBITMAP* adjustStage(FIBITMAP* image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image || !s.doImageColorCorrection) return image;
  unsigned depth = FreeImage_GetBPP(image);
  if (depth < 8 || depth > 32) image = convertTo24Bits(image);
  if (!image) return nullptr;
  // The result is deliberately ignored: a 16-bit picture is left as it is.
  FreeImage_AdjustColors(image, s.imageBrightness, s.imageContrast, s.imageGamma, s.imageInvert != 0);
  return image;
}

}  // namespace tarvex
