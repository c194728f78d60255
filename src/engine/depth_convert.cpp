#include "engine/depth_convert.h"

#include "engine/bands.h"

namespace tarvex {

FIBITMAP* convertTo24Bits(FIBITMAP* image) {
  FIBITMAP* converted = convertInBands(image, FreeImage_ConvertTo24Bits);
  FreeImage_Unload(image);
  return converted;
}

FIBITMAP* limitTo24Bits(FIBITMAP* image) {
  if (FreeImage_GetBPP(image) <= 32) return image;
  return convertTo24Bits(image);
}

}  // namespace tarvex
