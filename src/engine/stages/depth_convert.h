// Depth changes that several stages make before their FreeImage call.
#pragma once

#include "engine/bitmap.h"
#include "engine/pool/bands.h"

namespace tarvex {

// The 24-bit conversion of `image`, which is unloaded. Empty when FreeImage
// cannot convert it. A large picture is converted in bands on `pool`.
Bitmap convertTo24Bits(BandPool& pool, Bitmap image);

// Converts `image` to 24 bits when its depth is above 32 (48-, 64-bit and
// wider pictures); any other image is handed back as it is.
Bitmap limitTo24Bits(BandPool& pool, Bitmap image);

}  // namespace tarvex
