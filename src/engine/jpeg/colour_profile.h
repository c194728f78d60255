// The colour profile a bitmap brings goes into the output file, so that a
// colour-managed viewer shows the same colours. The stages make new bitmaps
// that may drop it, so it is taken at the load and handed to the save.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/bitmap.h"

namespace tarvex {

// The ICC profile attached to `image`; empty when it has none.
std::vector<BYTE> colourProfileOf(const Bitmap& image);

// A JPEG file carries a profile in APP2 segments of at most this many bytes
// of it, numbered in one byte: so no more than 255 of them.
inline constexpr std::size_t kJpegProfileChunk = 65519;
inline constexpr std::size_t kMaxJpegProfileBytes = 255 * kJpegProfileChunk;

// Attaches `profile` to `image` (the picture about to be saved) when its
// colour space is the picture's; otherwise `image` ends with no profile, as
// an RGB profile on a picture that has become grey would be wrong. False when
// the profile fits the picture but is over kMaxJpegProfileBytes and so is
// left out: a JPEG file cannot carry it.
bool carryColourProfile(Bitmap& image, const std::vector<BYTE>& profile);

// The APP2 "ICC_PROFILE" segments that carry `profile` in a JPEG file, each
// with its sequence number (from 1) and the number of segments; "" when the
// profile is empty or over kMaxJpegProfileBytes.
std::string jpegProfileSegments(const std::vector<BYTE>& profile);

}  // namespace tarvex
