// Grey levels and black-and-white made straight from true-colour pixels, in
// bands, into bitmaps that are not cleared first: the greyscale and threshold
// stages, and the depth FreeImage would go through for them when the output
// takes 24 bits anyway. Large pictures run in bands on `pool`.
#pragma once

#include "engine/bitmap.h"
#include "engine/stages/stage.h"

namespace tarvex {

// No threshold: the grey itself.
constexpr int kNoThreshold = -1;

// FreeImage_ConvertToGreyscale of a 24- or 32-bit `image`: an 8-bit grey ramp
// with its metadata. Empty for other depths or without memory.
Bitmap greyPicture(BandPool& pool, FIBITMAP* image);

// Every pixel of the 24-bit `image` becomes its grey in all three channels,
// or with `level` >= 0 white where the grey is at `level` or above and black
// elsewhere: what converting the 8- or 1-bit picture FreeImage would make
// back to 24 bits gives. False for other depths.
bool greyInPlace(BandPool& pool, FIBITMAP* image, int level = kNoThreshold);

// The 24-bit picture of the 8-bit grey ramp `grey` thresholded at `level`
// (white at or above it): FreeImage_Threshold's picture converted to 24 bits.
// Empty when `grey` is no grey ramp or without memory.
Bitmap levelsFromGrey(BandPool& pool, FIBITMAP* grey, int level);

// True when the picture goes on at 24 bits whatever depth the stage gives:
// the output takes 24, or the frame or the watermark draws (they draw on 24
// bits). A grey or black-and-white picture can then be made at 24 bits at once.
bool drawnOrSavedAt24Bits(const StageContext& context);

}  // namespace tarvex
