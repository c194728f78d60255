// The colour profile a bitmap brings goes into the output file, so that a
// colour-managed viewer shows the same colours. The stages make new bitmaps
// that may drop it, so it is taken at the load and handed to the save.
#pragma once

#include <vector>

#include "engine/bitmap.h"

namespace tarvex {

// The ICC profile attached to `image`; empty when it has none.
std::vector<BYTE> colourProfileOf(const Bitmap& image);

// Attaches `profile` to `image` (the picture about to be saved) when its
// colour space is the picture's; otherwise `image` ends with no profile, as
// an RGB profile on a picture that has become grey would be wrong.
void carryColourProfile(Bitmap& image, const std::vector<BYTE>& profile);

}  // namespace tarvex
