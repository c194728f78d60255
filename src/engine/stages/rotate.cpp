#include <algorithm>
#include <cstring>
#include <utility>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/pool/bands.h"
#include "engine/stages/colour.h"
#include "engine/stages/depth_convert.h"
#include "engine/stages/shear_turn.h"
#include "engine/stages/smooth_turn.h"
#include "engine/size_bounds.h"
#include "engine/stages/stages.h"

namespace tarvex {

// Quarter turns only move pixels. FreeImage_Rotate turns a 24- or 32-bit
// picture by 90, 180 or 270 degrees into a new bitmap of FreeImage's default
// header with the source's metadata; this makes the same one, each band
// filling its rows of the result. A sideways turn makes each source row a
// column of the result: a band takes 64 rows of the result at a time and
// walks across them, so each source row is read along 64 pixels at once and
// the 64 result rows it writes stay in the cache.
constexpr int kTurnTile = 64;

// Rows [first, end) of `result`, `source` turned by 180 degrees.
template <int kBytes>
static void reverseRows(const BYTE* bits, size_t pitch, int width, int height, BYTE* out, size_t outPitch, int first,
                        int end) {
  for (int y = first; y < end; ++y) {
    const BYTE* from = bits + static_cast<size_t>(height - 1 - y) * pitch + static_cast<size_t>(width - 1) * kBytes;
    BYTE* to = out + static_cast<size_t>(y) * outPitch;
    for (int x = 0; x < width; ++x, from -= kBytes, to += kBytes) std::memcpy(to, from, kBytes);
  }
}

// Rows [first, end) of `result`, `source` turned sideways: the pixel of
// result row y at column x is source row height - 1 - x, column y (90
// degrees) or source row x, column width - 1 - y (270 degrees).
template <int kBytes>
static void turnSideways(const BYTE* bits, size_t pitch, int width, int height, BYTE* out, size_t outPitch, int angle,
                         int first, int end) {
  const int resultWidth = height;
  for (int top = first; top < end; top += kTurnTile) {
    const int rows = std::min(end, top + kTurnTile) - top;
    for (int x = 0; x < resultWidth; ++x) {
      const BYTE* line = bits + static_cast<size_t>(angle == 90 ? height - 1 - x : x) * pitch;
      BYTE* to = out + static_cast<size_t>(top) * outPitch + static_cast<size_t>(x) * kBytes;
      if (angle == 90) {
        const BYTE* from = line + static_cast<size_t>(top) * kBytes;
        for (int i = 0; i < rows; ++i, from += kBytes, to += outPitch) std::memcpy(to, from, kBytes);
      } else {
        const BYTE* from = line + static_cast<size_t>(width - 1 - top) * kBytes;
        for (int i = 0; i < rows; ++i, from -= kBytes, to += outPitch) std::memcpy(to, from, kBytes);
      }
    }
  }
}

template <int kBytes>
static void turnRows(FIBITMAP* source, FIBITMAP* result, int angle, int first, int end) {
  const int width = static_cast<int>(FreeImage_GetWidth(source));
  const int height = static_cast<int>(FreeImage_GetHeight(source));
  const BYTE* bits = FreeImage_GetBits(source);
  const size_t pitch = FreeImage_GetPitch(source), outPitch = FreeImage_GetPitch(result);
  BYTE* out = FreeImage_GetBits(result);
  if (angle == 180) reverseRows<kBytes>(bits, pitch, width, height, out, outPitch, first, end);
  else turnSideways<kBytes>(bits, pitch, width, height, out, outPitch, angle, first, end);
  // The result is not cleared first: its row padding is, as FreeImage's is.
  const size_t line = FreeImage_GetLine(result);
  for (int y = first; y < end; ++y) std::memset(out + static_cast<size_t>(y) * outPitch + line, 0, outPitch - line);
}

Bitmap turnQuarter(BandPool& pool, FIBITMAP* source, int angle) {
  const int width = static_cast<int>(FreeImage_GetWidth(source)), height = static_cast<int>(FreeImage_GetHeight(source));
  const bool sideways = angle != 180;
  const int depth = static_cast<int>(FreeImage_GetBPP(source));
  const int turnedWidth = sideways ? height : width;
  const int turnedHeight = sideways ? width : height;
  // The bands write every pixel: the result is not cleared first.
  Bitmap turned(allocateForBands(turnedWidth, turnedHeight, depth));
  if (!turned) turned = Bitmap(FreeImage_AllocateT(FIT_BITMAP, turnedWidth, turnedHeight, depth));
  if (turned) {
    FreeImage_CloneMetadata(turned.get(), source);
    FIBITMAP* result = turned.get();
    forEachBand(pool, turned.height(), [=](int first, int end) {
      if (depth == 24) turnRows<3>(source, result, angle, first, end);
      else turnRows<4>(source, result, angle, first, end);
      return true;
    });
  }
  return turned;
}

// Turns `image` by `angle` degrees counter-clockwise; the canvas grows and the
// uncovered corners take the background colour.
static Bitmap rotateSimple(BandPool& pool, Bitmap image, int angle, const ConversionSettings& s) {
  // Even on one thread the own turn is quicker: it leaves the result uncleared.
  const bool large = 1ull * image.width() * image.height() >= kBandedMinPixels;
  if ((angle == 90 || angle == 180 || angle == 270) && large) return turnQuarter(pool, image.get(), angle);
  RGBQUAD background = parseHexColour(s.imageRotationBackColor);
  background.rgbReserved = 0;
  if (Bitmap turned = shearTurn(pool, image.get(), angle, background)) return turned;
  return Bitmap(FreeImage_Rotate(image.get(), angle, &background));
}

// The simple turn grows the canvas; the advanced one keeps its size. A
// picture the reader turned is measured as it was before.
static bool checkRotatedSize(const Bitmap& image, int angle, FileJob& job) {
  PictureSize size{image.width(), image.height()};
  if (job.turnedWhileReading && angle != 180) std::swap(size.width, size.height);
  return checkOutputSize(job, "rotated", rotatedCanvas(size, angle));
}

int turnWhileReading(const ConversionSettings& s) {
  const int angle = s.imageRotation;
  const bool quarter = angle == 90 || angle == 180 || angle == 270;
  return s.doImageRotation && s.rotationType() == RotationType::Simple && quarter ? angle : 0;
}

// A picture the reader turned is the one turnInBands makes, but that it still
// carries the file's colour profile, which the pipeline puts back at the end.
static Bitmap finishTurnWhileReading(Bitmap image) {
  FreeImage_DestroyICCProfile(image.get());
  return image;
}

// Rotation stage: only angles strictly between 0 and 360 rotate; anything
// else leaves the image untouched, depth included. The background colour and
// the smooth turn need true-colour pixels, so depths other than 24 and 32 bits
// become 24 bits first.
Bitmap rotateStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  int angle = s.imageRotation;
  if (!image || !s.doImageRotation || angle <= 0 || angle >= 360) return image;
  if (s.rotationType() == RotationType::Simple && !checkRotatedSize(image, angle, context.job)) return nullptr;
  if (context.job.turnedWhileReading) return finishTurnWhileReading(std::move(image));
  int depth = image.depth();
  if (depth != 24 && depth != 32) image = convertTo24Bits(context.pool(), std::move(image));
  if (!image) return nullptr;
  switch (s.rotationType()) {
    case RotationType::Simple: return rotateSimple(context.pool(), std::move(image), angle, s);
    case RotationType::Advanced: return smoothTurn(context.pool(), image.get(), angle);
    default: return image;
  }
}

}  // namespace tarvex
