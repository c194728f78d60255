#include <algorithm>
#include <cstring>

#include "core/settings.h"
#include "engine/bands.h"
#include "engine/colour.h"
#include "engine/depth_convert.h"
#include "engine/size_bounds.h"
#include "engine/stages.h"

namespace tarvex {

namespace {
enum RotationType : Small { kSimpleRotation = 0, kAdvancedRotation = 1 };
}  // namespace

// Quarter turns only move pixels. FreeImage_Rotate turns a 24- or 32-bit
// picture by 90, 180 or 270 degrees into a new bitmap of FreeImage's default
// header with the source's metadata; this makes the same one, each band
// filling its rows of the result. A band is filled 64 columns at a time, so
// its rows reuse the cache lines of the source they read across.
constexpr int kTurnTile = 64;

// The pixel of scanline `y` of a turned picture that lands at `x`, in
// (scanline, column) of the source of `width` x `height` pixels.
struct SourcePixel {
  int line, column;
};
static SourcePixel turnedFrom(int angle, int x, int y, int width, int height) {
  switch (angle) {
    case 90: return {height - 1 - x, y};
    case 180: return {height - 1 - y, width - 1 - x};
    default: return {x, width - 1 - y};  // 270
  }
}

template <int kBytes>
static void turnRows(FIBITMAP* source, FIBITMAP* result, int angle, int first, int end) {
  int width = static_cast<int>(FreeImage_GetWidth(source)), height = static_cast<int>(FreeImage_GetHeight(source));
  int resultWidth = static_cast<int>(FreeImage_GetWidth(result));
  const BYTE* bits = FreeImage_GetBits(source);
  size_t pitch = FreeImage_GetPitch(source);
  for (int tile = 0; tile < resultWidth; tile += kTurnTile) {
    int tileEnd = std::min(resultWidth, tile + kTurnTile);
    for (int y = first; y < end; ++y) {
      BYTE* target = FreeImage_GetScanLine(result, y) + tile * kBytes;
      for (int x = tile; x < tileEnd; ++x, target += kBytes) {
        SourcePixel from = turnedFrom(angle, x, y, width, height);
        std::memcpy(target, bits + from.line * pitch + static_cast<size_t>(from.column) * kBytes, kBytes);
      }
    }
  }
}

// Takes ownership of `image` (24 or 32 bits); nullptr when no result fits.
static FIBITMAP* turnInBands(FIBITMAP* image, int angle) {
  unsigned width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
  bool sideways = angle != 180;
  unsigned depth = FreeImage_GetBPP(image);
  const int turnedWidth = static_cast<int>(sideways ? height : width);
  const int turnedHeight = static_cast<int>(sideways ? width : height);
  // The bands write every pixel: the result is not cleared first.
  FIBITMAP* turned = allocateForBands(turnedWidth, turnedHeight, static_cast<int>(depth));
  if (!turned) turned = FreeImage_AllocateT(FIT_BITMAP, turnedWidth, turnedHeight, static_cast<int>(depth));
  if (turned) {
    FreeImage_CloneMetadata(turned, image);
    forEachBand(static_cast<int>(FreeImage_GetHeight(turned)), [=](int first, int end) {
      if (depth == 24) turnRows<3>(image, turned, angle, first, end);
      else turnRows<4>(image, turned, angle, first, end);
      return true;
    });
  }
  FreeImage_Unload(image);
  return turned;
}

// Turns `image` by `angle` degrees counter-clockwise; the canvas grows and the
// uncovered corners take the background colour.
static FIBITMAP* rotateSimple(FIBITMAP* image, int angle, const ConversionSettings& s) {
  if ((angle == 90 || angle == 180 || angle == 270) && worthBands(image)) return turnInBands(image, angle);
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
