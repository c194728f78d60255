#include <algorithm>

#include "core/settings.h"
#include "engine/bands.h"
#include "engine/stages/stages.h"

namespace tarvex {

namespace {

// FreeImage_FlipHorizontal mirrors every row alone: each band mirrors a view
// of its rows.
bool flipHorizontal(FIBITMAP* image) {
  if (!worthBands(image)) return FreeImage_FlipHorizontal(image);
  return forEachBand(static_cast<int>(FreeImage_GetHeight(image)), [image](int first, int end) {
    Bitmap rows = bandView(image, first, end);
    return rows && FreeImage_FlipHorizontal(rows.get());
  });
}

// FreeImage_FlipVertical swaps whole scanlines, padding included, pairwise
// from the outside in; the bands share out the pairs.
bool flipVertical(FIBITMAP* image) {
  if (!worthBands(image)) return FreeImage_FlipVertical(image);
  int height = static_cast<int>(FreeImage_GetHeight(image));
  unsigned pitch = FreeImage_GetPitch(image);
  return forEachBand(height / 2, [=](int first, int end) {
    for (int y = first; y < end; ++y) {
      BYTE* low = FreeImage_GetScanLine(image, y);
      std::swap_ranges(low, low + pitch, FreeImage_GetScanLine(image, height - 1 - y));
    }
    return true;
  });
}

}  // namespace

// Flip stage: mirrors left-right, then top-bottom, in place. A flip that
// FreeImage refuses ends the pipeline like any other failed call.
Bitmap flipStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image) return nullptr;
  bool ok = true;
  if (s.doImageFlipHorizontal) ok = flipHorizontal(image.get());
  if (ok && s.doImageFlipVertical) ok = flipVertical(image.get());
  if (ok) return image;
  return nullptr;
}

}  // namespace tarvex
