// Depth changes that several stages make before their FreeImage call.
#pragma once

#include <FreeImage.h>

namespace tarvex {

// Takes ownership of `image` and returns its 24-bit conversion, the old bitmap
// unloaded. nullptr (with `image` unloaded) when FreeImage cannot convert it.
// A large picture is converted in bands (engine/bands.h).
FIBITMAP* convertTo24Bits(FIBITMAP* image);

// Converts `image` to 24 bits when its depth is above 32 (48-, 64-bit and
// wider pictures); any other image is handed back as it is. Ownership as above.
FIBITMAP* limitTo24Bits(FIBITMAP* image);

}  // namespace tarvex
