#include "engine/stages/depth_convert.h"

#include "engine/pool/bands.h"

namespace tarvex {

Bitmap convertTo24Bits(BandPool& pool, Bitmap image) { return convertInBands(pool, std::move(image), FreeImage_ConvertTo24Bits); }

Bitmap limitTo24Bits(BandPool& pool, Bitmap image) {
  if (image.depth() <= 32) return image;
  return convertTo24Bits(pool, std::move(image));
}

}  // namespace tarvex
