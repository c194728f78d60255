#include "engine/depth_convert.h"

namespace tarvex {

FIBITMAP* convertTo24Bits(FIBITMAP* image) {
  FIBITMAP* converted = FreeImage_ConvertTo24Bits(image);
  FreeImage_Unload(image);
  return converted;
}

FIBITMAP* limitTo24Bits(FIBITMAP* image) {
  if (FreeImage_GetBPP(image) <= 32) return image;
  return convertTo24Bits(image);
}

}  // namespace tarvex
