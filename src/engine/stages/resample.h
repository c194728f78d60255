// One pass of the resize along one axis, for 24- and 32-bit pictures: the
// filters and weights of FreeImage's rescale, summed in its order in double
// precision, so the pixels are its own; rows in bands on the engine's
// threads, into a bitmap that is not cleared first.
#pragma once

#include <FreeImage.h>

#include "engine/bitmap.h"

namespace tarvex {

enum class Axis { Horizontal, Vertical };

// `source` (24 or 32 bits) filtered along `axis` to `length` pixels with
// `filter`, FreeImage's metadata cloned. Empty for other pictures or without
// memory.
Bitmap resampleAxis(FIBITMAP* source, Axis axis, int length, FREE_IMAGE_FILTER filter);

}  // namespace tarvex
