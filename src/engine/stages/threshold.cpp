#include <algorithm>

#include "core/settings.h"
#include "engine/pool/bands.h"
#include "engine/stages/depth_convert.h"
#include "engine/stages/grey.h"
#include "engine/stages/stages.h"

namespace tarvex {

// Threshold stage: the 1-bit picture of the pixels at or above the level
// replaces the image. The level is clamped to a byte rather than cut to its
// low bits, so 300 means "everything below white" and not 44. When the
// picture goes on at 24 bits anyway, a 24-bit or grey picture becomes the
// 24-bit black and white at once, without the trip through 1 bit.
Bitmap thresholdStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image || !s.doImageThreshold) return image;
  image = limitTo24Bits(context.pool(), std::move(image));
  if (!image) return nullptr;
  const BYTE level = static_cast<BYTE>(std::clamp(s.imageThreshold, 0, 255));
  if (drawnOrSavedAt24Bits(context)) {
    if (greyInPlace(context.pool(), image.get(), level)) return image;
    if (Bitmap levels = levelsFromGrey(context.pool(), image.get(), level)) return levels;
  }
  return convertInBands(context.pool(), std::move(image), [level](FIBITMAP* rows) { return FreeImage_Threshold(rows, level); });
}

}  // namespace tarvex
