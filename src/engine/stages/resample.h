// One pass of the resize along one axis, for 24- and 32-bit pictures: the
// filters and weights of FreeImage's rescale, summed in single precision on
// eight lanes at a time, and a sample that comes out near a step between two
// levels summed again in double precision in FreeImage's order, so the
// pixels are its own; rows in bands on the engine's threads, into a bitmap
// that is not cleared first.
#pragma once

#include <FreeImage.h>

#include "engine/bitmap.h"
#include "engine/pool/bands.h"

namespace tarvex {

enum class Axis { Horizontal, Vertical };

// `source` (24 or 32 bits) filtered along `axis` to `length` pixels with
// `filter`, FreeImage's metadata cloned. Empty for other pictures or without
// memory.
Bitmap resampleAxis(BandPool& pool, FIBITMAP* source, Axis axis, int length, FREE_IMAGE_FILTER filter);

// `source` (24 or 32 bits) filtered to width x height, both axes changing:
// the pixels of the two passes above (across first when the width shrinks
// or stays, else down first), made as one pass, each band sliding over a
// few rows of the pass between, which never becomes a picture.
Bitmap resample(BandPool& pool, FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter);

}  // namespace tarvex
