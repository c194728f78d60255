#include "engine/stages/grey.h"

#include <cstring>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/bands.h"

namespace tarvex {

namespace {

// Clears the padding after the pixels of rows [first, end), as FreeImage's
// allocation would have.
void clearPadding(FIBITMAP* image, int first, int end) {
  const size_t line = FreeImage_GetLine(image), pitch = FreeImage_GetPitch(image);
  if (line == pitch) return;
  for (int y = first; y < end; ++y) std::memset(FreeImage_GetScanLine(image, y) + line, 0, pitch - line);
}

bool isTrueColour(FIBITMAP* image) {
  const unsigned bpp = image ? FreeImage_GetBPP(image) : 0;
  return FreeImage_GetImageType(image) == FIT_BITMAP && (bpp == 24 || bpp == 32);
}

// A bitmap of `source`'s size whose every row the bands write, with the
// metadata FreeImage's conversions clone.
Bitmap allocateFor(FIBITMAP* source, int bpp) {
  Bitmap result(allocateForBands(static_cast<int>(FreeImage_GetWidth(source)),
                                 static_cast<int>(FreeImage_GetHeight(source)), bpp, FI_RGBA_RED_MASK,
                                 FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  if (result) FreeImage_CloneMetadata(result.get(), source);
  return result;
}

// Large pictures in bands, small ones on the calling thread.
bool forRows(FIBITMAP* image, const BandWork& work) {
  const int height = static_cast<int>(FreeImage_GetHeight(image));
  return worthBands(image) ? forEachBand(height, work) : work(0, height);
}

BYTE levelOf(BYTE grey, int level) {
  if (level < 0) return grey;
  return grey >= level ? 255 : 0;
}

}  // namespace

bool drawnOrSavedAt24Bits(const StageContext& context) {
  const ConversionSettings& s = context.settings;
  return context.job.targetDepth == 24 || s.doFrame != 0 || s.doWatermark != 0;
}

Bitmap greyPicture(FIBITMAP* image) {
  if (!isTrueColour(image)) return nullptr;
  Bitmap grey = allocateFor(image, 8);
  if (!grey) return nullptr;
  RGBQUAD* palette = FreeImage_GetPalette(grey.get());
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  const unsigned width = FreeImage_GetWidth(image), bytes = FreeImage_GetBPP(image) / 8;
  FIBITMAP* result = grey.get();
  forRows(image, [=](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* from = FreeImage_GetScanLine(image, y);
      BYTE* to = FreeImage_GetScanLine(result, y);
      for (unsigned x = 0; x < width; ++x, from += bytes)
        to[x] = greyOf(from[FI_RGBA_RED], from[FI_RGBA_GREEN], from[FI_RGBA_BLUE]);
    }
    clearPadding(result, first, end);
    return true;
  });
  return grey;
}

bool greyInPlace(FIBITMAP* image, int level) {
  if (!isTrueColour(image) || FreeImage_GetBPP(image) != 24) return false;
  const unsigned width = FreeImage_GetWidth(image);
  return forRows(image, [=](int first, int end) {
    for (int y = first; y < end; ++y) {
      BYTE* pixel = FreeImage_GetScanLine(image, y);
      for (unsigned x = 0; x < width; ++x, pixel += 3)
        std::memset(pixel, levelOf(greyOf(pixel[FI_RGBA_RED], pixel[FI_RGBA_GREEN], pixel[FI_RGBA_BLUE]), level), 3);
    }
    return true;
  });
}

Bitmap levelsFromGrey(FIBITMAP* grey, int level) {
  if (!grey || FreeImage_GetBPP(grey) != 8 || FreeImage_GetColorType(grey) != FIC_MINISBLACK) return nullptr;
  Bitmap result = allocateFor(grey, 24);
  if (!result) return nullptr;
  const unsigned width = FreeImage_GetWidth(grey);
  FIBITMAP* to = result.get();
  forRows(grey, [=](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* from = FreeImage_GetScanLine(grey, y);
      BYTE* pixel = FreeImage_GetScanLine(to, y);
      for (unsigned x = 0; x < width; ++x, pixel += 3) std::memset(pixel, levelOf(from[x], level), 3);
    }
    clearPadding(to, first, end);
    return true;
  });
  return result;
}

}  // namespace tarvex
