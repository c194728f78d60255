// Bitmaps whose pixels the program allocates itself. FreeImage clears every
// pixel buffer it allocates, and for a large picture that is the first touch
// of every page, on one thread, before the bands that write each pixel start.
#pragma once

#include "engine/bitmap.h"

namespace tarvex {

// A FIT_BITMAP of `width` x `height` x `bpp` with the masks given, like
// FreeImage_Allocate's, whose pixels are left as the allocator gives them (not
// cleared): for pictures whose every row is written at once. The Bitmap frees
// the pixels with the bitmap. Empty when there is no memory for it.
Bitmap allocateUnfilledBitmap(int width, int height, int bpp, unsigned redMask = 0, unsigned greenMask = 0,
                              unsigned blueMask = 0);

}  // namespace tarvex
