#include "engine/stages/depth_convert.h"

#include "engine/pool/bands.h"

namespace tarvex {

Bitmap convertTo24Bits(Bitmap image) { return convertInBands(std::move(image), FreeImage_ConvertTo24Bits); }

Bitmap limitTo24Bits(Bitmap image) {
  if (image.depth() <= 32) return image;
  return convertTo24Bits(std::move(image));
}

}  // namespace tarvex
