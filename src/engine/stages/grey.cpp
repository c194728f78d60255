#include "engine/stages/grey.h"

#include <cstring>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/pool/bands.h"

namespace tarvex {

namespace {

// FreeImage's grey of a 24- or 32-bit pixel: Rec. 709 luma in single
// precision, rounded, 0.2126F * red + 0.7152F * green + 0.0722F * blue + 0.5F.
// Each product is a float of its own, so a table of them gives the very sums.
struct LumaTables {
  float red[256], green[256], blue[256];
};

const LumaTables& lumaTables() {
  static const LumaTables tables = [] {
    LumaTables t{};
    for (int i = 0; i < 256; ++i) {
      t.red[i] = 0.2126F * static_cast<float>(i);
      t.green[i] = 0.7152F * static_cast<float>(i);
      t.blue[i] = 0.0722F * static_cast<float>(i);
    }
    return t;
  }();
  return tables;
}

inline BYTE greyOf(const LumaTables& t, const BYTE* pixel) {
  return static_cast<BYTE>(t.red[pixel[FI_RGBA_RED]] + t.green[pixel[FI_RGBA_GREEN]] + t.blue[pixel[FI_RGBA_BLUE]] +
                           0.5F);
}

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
bool forRows(BandPool& pool, FIBITMAP* image, const BandWork& work) {
  const int height = static_cast<int>(FreeImage_GetHeight(image));
  return worthBands(pool, image) ? forEachBand(pool, height, work) : work(0, height);
}

BYTE levelOf(BYTE grey, int level) {
  if (level < 0) return grey;
  return grey >= level ? 255 : 0;
}

}  // namespace

bool drawnOrSavedAt24Bits(const StageContext& context) {
  const ConversionSettings& s = context.settings;
  return context.job.targetDepth == 24 || s.frameType() != FrameType::None || s.watermarkType() != WatermarkType::None;
}

Bitmap greyPicture(BandPool& pool, FIBITMAP* image) {
  if (!isTrueColour(image)) return nullptr;
  Bitmap grey = allocateFor(image, 8);
  if (!grey) return nullptr;
  RGBQUAD* palette = FreeImage_GetPalette(grey.get());
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
  const unsigned width = FreeImage_GetWidth(image), bytes = FreeImage_GetBPP(image) / 8;
  FIBITMAP* result = grey.get();
  const LumaTables& luma = lumaTables();
  forRows(pool, image, [=, &luma](int first, int end) {
    for (int y = first; y < end; ++y) {
      const BYTE* from = FreeImage_GetScanLine(image, y);
      BYTE* to = FreeImage_GetScanLine(result, y);
      for (unsigned x = 0; x < width; ++x, from += bytes)
        to[x] = greyOf(luma, from);
    }
    clearPadding(result, first, end);
    return true;
  });
  return grey;
}

bool greyInPlace(BandPool& pool, FIBITMAP* image, int level) {
  if (!isTrueColour(image) || FreeImage_GetBPP(image) != 24) return false;
  const unsigned width = FreeImage_GetWidth(image);
  const LumaTables& luma = lumaTables();
  return forRows(pool, image, [=, &luma](int first, int end) {
    for (int y = first; y < end; ++y) {
      BYTE* pixel = FreeImage_GetScanLine(image, y);
      for (unsigned x = 0; x < width; ++x, pixel += 3)
        std::memset(pixel, levelOf(greyOf(luma, pixel), level), 3);
    }
    return true;
  });
}

Bitmap levelsFromGrey(BandPool& pool, FIBITMAP* grey, int level) {
  if (!grey || FreeImage_GetBPP(grey) != 8 || FreeImage_GetColorType(grey) != FIC_MINISBLACK) return nullptr;
  Bitmap result = allocateFor(grey, 24);
  if (!result) return nullptr;
  const unsigned width = FreeImage_GetWidth(grey);
  FIBITMAP* to = result.get();
  forRows(pool, grey, [=](int first, int end) {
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
