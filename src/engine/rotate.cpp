#include "core/settings.h"
#include "engine/colour.h"
#include "engine/depth_convert.h"
#include "engine/size_bounds.h"
#include "engine/stages.h"

namespace tarvex {

namespace {
enum RotationType : Small { kSimpleRotation = 0, kAdvancedRotation = 1 };
}  // namespace

// Turns `image` by `angle` degrees counter-clockwise; the canvas grows and the
// uncovered corners take the background colour.
static FIBITMAP* rotateSimple(FIBITMAP* image, int angle, const ConversionSettings& s) {
  RGBQUAD background = parseHexColour(s.imageRotationBackColor);
  background.rgbReserved = 0;
  FIBITMAP* rotated = FreeImage_Rotate(image, angle, &background);
  FreeImage_Unload(image);
  return rotated;
}

// Turns `image` about its centre; the canvas keeps its size.
static FIBITMAP* rotateAdvanced(FIBITMAP* image, int angle) {
  double originX = FreeImage_GetWidth(image) / 2.0;
  double originY = FreeImage_GetHeight(image) / 2.0;
  FIBITMAP* rotated = FreeImage_RotateEx(image, angle, 0, 0, originX, originY, FALSE);
  FreeImage_Unload(image);
  return rotated;
}

// The simple turn grows the canvas; the advanced one keeps its size.
static bool checkRotatedSize(FIBITMAP* image, int angle, RunState& run) {
  PictureSize size{FreeImage_GetWidth(image), FreeImage_GetHeight(image)};
  return checkOutputSize(run, "rotated", rotatedCanvas(size, angle));
}

// Rotation stage: only angles strictly between 0 and 360 rotate; anything
// else leaves the image untouched, depth included. The background colour and
// the smooth turn need true-colour pixels, so depths other than 24 and 32 bits
// become 24 bits first.
FIBITMAP* rotateStage(FIBITMAP* image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  int angle = s.imageRotation;
  if (!image || !s.doImageRotation || angle <= 0 || angle >= 360) return image;
  if (s.imageRotationType == kSimpleRotation && !checkRotatedSize(image, angle, context.run)) {
    FreeImage_Unload(image);
    return nullptr;
  }
  unsigned depth = FreeImage_GetBPP(image);
  if (depth != 24 && depth != 32) image = convertTo24Bits(image);
  if (!image) return nullptr;
  switch (s.imageRotationType) {
    case kSimpleRotation: return rotateSimple(image, angle, s);
    case kAdvancedRotation: return rotateAdvanced(image, angle);
    default: return image;
  }
}

}  // namespace tarvex
