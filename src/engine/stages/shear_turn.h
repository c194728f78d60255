// The simple rotation at angles that are not quarter turns: three shears,
// each row (or column) of a shear alone, so they run in bands.
#pragma once

#include <FreeImage.h>

#include "engine/bitmap.h"
#include "engine/pool/bands.h"

namespace tarvex {

// `image` (24 or 32 bits) turned by `angle` degrees counter-clockwise on a
// canvas that grows to hold it, the uncovered corners `background`: the very
// pixels and metadata of FreeImage_Rotate(image, angle, &background), made on
// the threads of `pool` (the same bytes at any thread count). Empty for other
// depths or without memory.
Bitmap shearTurn(BandPool& pool, FIBITMAP* image, int angle, const RGBQUAD& background);

// FreeImage_Rotate(image, angle) for `angle` 90, 180 or 270 and a 24- or
// 32-bit `image`, in bands; `image` stays the caller's (rotate.cpp).
Bitmap turnQuarter(BandPool& pool, FIBITMAP* image, int angle);

}  // namespace tarvex
