#include "core/settings.h"
#include "engine/bands.h"
#include "engine/depth_convert.h"
#include "engine/stages.h"

namespace tarvex {

// Greyscale stage: the 8-bit grey version of the picture replaces it. Each
// row greys alone, so a large picture is done in bands.
FIBITMAP* greyscaleStage(FIBITMAP* image, const StageContext& context) {
  if (!image || !context.settings.doImageGreyscale) return image;
  image = limitTo24Bits(image);
  if (!image) return nullptr;
  FIBITMAP* grey = convertInBands(image, FreeImage_ConvertToGreyscale);
  FreeImage_Unload(image);
  return grey;
}

}  // namespace tarvex
