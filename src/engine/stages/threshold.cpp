#include <algorithm>

#include "core/settings.h"
#include "engine/bands.h"
#include "engine/stages/depth_convert.h"
#include "engine/stages/stages.h"

namespace tarvex {

// Threshold stage: the 1-bit picture of the pixels at or above the level
// replaces the image. The level is clamped to a byte rather than cut to its
// low bits, so 300 means "everything below white" and not 44. Each row is
// compared alone, so a large picture is done in bands.
Bitmap thresholdStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image || !s.doImageThreshold) return image;
  image = limitTo24Bits(std::move(image));
  if (!image) return nullptr;
  BYTE level = static_cast<BYTE>(std::clamp(s.imageThreshold, 0, 255));
  return convertInBands(std::move(image), [level](FIBITMAP* rows) { return FreeImage_Threshold(rows, level); });
}

}  // namespace tarvex
