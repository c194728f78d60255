// The advanced rotation: a turn about the centre that interpolates with cubic
// B-splines, the canvas keeping its size.
#pragma once

#include "engine/bitmap.h"
#include "engine/pool/bands.h"

namespace tarvex {

// `image` (24 or 32 bits) turned by `angle` degrees counter-clockwise about
// its centre, with mirror borders: the header and metadata
// FreeImage_RotateEx(image, angle, 0, 0, width / 2, height / 2, FALSE) gives,
// and its pixels within one level (a float sum, not its double one), made in
// cells on the threads of `pool` (the same bytes at any thread count).
// Empty for other depths or when there is no memory for it.
Bitmap smoothTurn(BandPool& pool, FIBITMAP* image, int angle);

}  // namespace tarvex
