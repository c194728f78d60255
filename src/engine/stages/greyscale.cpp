#include "core/settings.h"
#include "engine/pool/bands.h"
#include "engine/stages/depth_convert.h"
#include "engine/stages/grey.h"
#include "engine/stages/stages.h"

namespace tarvex {

// Greyscale stage: the 8-bit grey version of the picture replaces it. When
// the picture goes on at 24 bits anyway and no threshold follows, a 24-bit
// picture takes its greys in place instead: the same pixels without the trip
// through 8 bits. Palette pictures grey through their palette.
Bitmap greyscaleStage(Bitmap image, const StageContext& context) {
  if (!image || !context.settings.doImageGreyscale) return image;
  image = limitTo24Bits(context.pool(), std::move(image));
  if (!image) return nullptr;
  if (!context.settings.doImageThreshold && drawnOrSavedAt24Bits(context) && greyInPlace(context.pool(), image.get())) return image;
  if (Bitmap grey = greyPicture(context.pool(), image.get())) return grey;
  return convertInBands(context.pool(), std::move(image), FreeImage_ConvertToGreyscale);
}

}  // namespace tarvex
