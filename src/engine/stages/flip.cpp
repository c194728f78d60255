#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/settings.h"
#include "engine/pool/bands.h"
#include "engine/stages/stages.h"

namespace tarvex {

namespace {

// Row y of a picture of `kBytes` bytes a pixel mirrored in place.
template <int kBytes>
void mirrorRow(BYTE* row, unsigned width) {
  if (width < 2) return;
  BYTE* left = row;
  BYTE* right = row + size_t{width - 1} * kBytes;
  for (; left < right; left += kBytes, right -= kBytes)
    for (int c = 0; c < kBytes; ++c) std::swap(left[c], right[c]);
}

// FreeImage_FlipHorizontal mirrors every row alone: 8-, 24- and 32-bit rows
// are mirrored here in place, others by FreeImage, a view of a band's rows at
// a time; large pictures in bands.
bool mirrorRows(FIBITMAP* image, int first, int end) {
  const unsigned width = FreeImage_GetWidth(image);
  switch (FreeImage_GetImageType(image) == FIT_BITMAP ? FreeImage_GetBPP(image) : 0) {
    case 8: for (int y = first; y < end; ++y) mirrorRow<1>(FreeImage_GetScanLine(image, y), width); return true;
    case 24: for (int y = first; y < end; ++y) mirrorRow<3>(FreeImage_GetScanLine(image, y), width); return true;
    case 32: for (int y = first; y < end; ++y) mirrorRow<4>(FreeImage_GetScanLine(image, y), width); return true;
    default: {
      Bitmap rows = bandView(image, first, end);
      return rows && FreeImage_FlipHorizontal(rows.get());
    }
  }
}

bool flipHorizontal(BandPool& pool, FIBITMAP* image) {
  if (!FreeImage_HasPixels(image)) return FreeImage_FlipHorizontal(image);
  const int height = static_cast<int>(FreeImage_GetHeight(image));
  if (!worthBands(pool, image)) return mirrorRows(image, 0, height);
  return forEachBand(pool, height, [image](int first, int end) { return mirrorRows(image, first, end); });
}

// FreeImage_FlipVertical swaps whole scanlines, padding included, pairwise
// from the outside in; the bands share out the pairs.
bool flipVertical(BandPool& pool, FIBITMAP* image) {
  if (!worthBands(pool, image)) return FreeImage_FlipVertical(image);
  int height = static_cast<int>(FreeImage_GetHeight(image));
  unsigned pitch = FreeImage_GetPitch(image);
  return forEachBand(pool, height / 2, [=](int first, int end) {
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
  if (s.doImageFlipHorizontal) ok = flipHorizontal(context.pool(), image.get());
  if (ok && s.doImageFlipVertical) ok = flipVertical(context.pool(), image.get());
  if (ok) return image;
  return nullptr;
}

}  // namespace tarvex
