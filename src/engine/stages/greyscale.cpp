#include "core/settings.h"
#include "engine/bands.h"
#include "engine/stages/depth_convert.h"
#include "engine/stages/stages.h"

namespace tarvex {

// Greyscale stage: the 8-bit grey version of the picture replaces it. Each
// row greys alone, so a large picture is done in bands.
Bitmap greyscaleStage(Bitmap image, const StageContext& context) {
  if (!image || !context.settings.doImageGreyscale) return image;
  image = limitTo24Bits(std::move(image));
  if (!image) return nullptr;
  return convertInBands(std::move(image), FreeImage_ConvertToGreyscale);
}

}  // namespace tarvex
